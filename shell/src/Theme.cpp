#include "shell/Theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <cmath>
#include <limits>

#include "shell/AppPreferences.h"
#include "shell/SettingsKeys.h"

namespace norvak {
namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

AppTheme makeLight() {
    AppTheme t;
    t.dark = false;
    t.primaryColor = argb(0xFF34A471);
    t.scaffoldBackground = argb(0xFFF5F5F5);
    t.appBarBackground = argb(0xFFFFFFFF);
    t.appBarForeground = argb(0xFF000000);
    t.raisedButtonBackground = argb(0xFFECEDFC);
    t.popupMenuBackground = argb(0xFFFFFFFF);
    t.scheme = ColorScheme{
        argb(0xFF34A471), argb(0xFFFFFFFF), argb(0xFFFFFFFF), argb(0xFF21005D),
        argb(0xFF625B71), argb(0xFFFFFFFF), argb(0xFFDEDFFF), argb(0xFF1D192B),
        argb(0xFF7D5260), argb(0xFFFFFFFF), argb(0xFFFFD8E4), argb(0xFF31111D),
        argb(0xFFB3261E), argb(0xFFFFFFFF), argb(0xFFF9DEDC), argb(0xFF410E0B),
        argb(0xFFFFFBFE), argb(0xFF1C1B1F), argb(0xFFE7E0EC), argb(0xFF49454F),
        argb(0xFF79747E), argb(0xFFCAC4D0), argb(0xFF000000), argb(0xFF000000),
        argb(0xFF313033), argb(0xFFF1F0F5), argb(0xFFD0BCFF), argb(0xFF6750A4),
        argb(0xFFFFFBFE), argb(0xFF1C1B1F),
    };
    return t;
}

AppTheme makeDark() {
    AppTheme t;
    t.dark = true;
    t.primaryColor = argb(0xFF34A471);
    t.scaffoldBackground = argb(0xFF111111);
    t.appBarBackground = argb(0xFF2C2C2C);
    t.appBarForeground = argb(0xFFFFFFFF);
    QColor button = argb(0xFF4A4B61);
    button.setAlphaF(0.72f);
    t.raisedButtonBackground = button;
    t.popupMenuBackground = QColor();  // the toolkit's default
    t.scheme = ColorScheme{
        argb(0xFFA0A0FF), argb(0xFF381E72), argb(0xFF2C2C2C), argb(0xFFEADDFF),
        argb(0xFF929096), argb(0xFF332D41), argb(0xFF4A4B61), argb(0xFFE8DEF8),
        argb(0xFFEFB8C8), argb(0xFF492532), argb(0xFF633B48), argb(0xFFFFD8E4),
        argb(0xFFF2B8B5), argb(0xFF601410), argb(0xFF8C1D18), argb(0xFFF9DEDC),
        argb(0xFF1C1B1F), argb(0xFFE6E1E5), argb(0xFF49454F), argb(0xFFCAC4D0),
        argb(0xFF938F99), argb(0xFF49454F), argb(0xFF000000), argb(0xFF000000),
        argb(0xFFE6E1E5), argb(0xFF313033), argb(0xFFACAFFE), argb(0xFFD0BCFF),
        argb(0xFF1C1B1F), argb(0xFFE6E1E5),
    };
    return t;
}

double channelLuminance(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double relativeLuminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * channelLuminance(rgb.redF()) + 0.7152 * channelLuminance(rgb.greenF()) +
           0.0722 * channelLuminance(rgb.blueF());
}

// The colour as it is drawn: styles and painters take eight bits a channel, so contrast is judged on that.
QColor at8Bits(const QColor& c) {
    const QColor rgb = c.toRgb();
    return QColor(rgb.red(), rgb.green(), rgb.blue(), rgb.alpha());
}

QString css(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Text that cannot be acted on: the text colour, faded.
QColor disabledText(const ColorScheme& s) {
    QColor c = s.onSurface;
    c.setAlphaF(0.38f);
    return c;
}

}  // namespace

const AppTheme& lightTheme() {
    static const AppTheme t = makeLight();
    return t;
}

const AppTheme& darkTheme() {
    static const AppTheme t = makeDark();
    return t;
}

int readThemeSetting(const AppPreferences& prefs) {
    auto v = prefs.get(settings::theme);
    // A number beyond int must not wrap round to 0 (dark): out-of-range values read as absent.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 1;
    return int(v);
}

const AppTheme& themeForSetting(int themeSetting) { return themeSetting == 0 ? darkTheme() : lightTheme(); }

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& fg, const QColor& bg, double minRatio) {
    const QColor start = at8Bits(fg);
    if (contrastRatio(start, bg) >= minRatio) return start;
    const QColor hsl = start.toHsl();
    // A grey has no hue of its own (Qt reports -1): it stays grey.
    const float hue = hsl.hslHueF() < 0 ? 0.f : hsl.hslHueF();
    const float sat = hsl.hslHueF() < 0 ? 0.f : hsl.hslSaturationF();
    const float alpha = hsl.alphaF();
    const bool lighten = contrastRatio(Qt::white, bg) >= contrastRatio(Qt::black, bg);
    auto withLightness = [&](double l) { return at8Bits(QColor::fromHslF(hue, sat, float(l), alpha)); };
    // Luminance grows with lightness at a fixed hue and saturation, so the least change that is readable
    // is found by halving the distance between the colour and white (or black).
    double near = hsl.lightnessF(), far = lighten ? 1.0 : 0.0;
    if (contrastRatio(withLightness(far), bg) < minRatio) return withLightness(far);  // the best there is
    for (int i = 0; i < 24; ++i) {
        const double mid = (near + far) / 2;
        (contrastRatio(withLightness(mid), bg) >= minRatio ? far : near) = mid;
    }
    return withLightness(far);
}

QColor fixedColourOn(const AppTheme& theme, const QColor& fixed, const QColor& bg) {
    return theme.dark ? readableOn(fixed, bg) : fixed;
}

QPalette paletteFor(const AppTheme& t) {
    const ColorScheme& s = t.scheme;
    QPalette p;
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.surfaceVariant);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, t.raisedButtonBackground);
    p.setColor(QPalette::ButtonText, s.primary);
    p.setColor(QPalette::BrightText, s.onError);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    // Tooltips and toasts: the inverse surface, dark on the light theme and light on the dark one, so
    // that they stand out from the page in either.
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Light, s.surface.lighter(120));
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    const QColor disabled = disabledText(s);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

QString styleSheetFor(const AppTheme& t) {
    const ColorScheme& s = t.scheme;
    QString sheet;
    sheet += QStringLiteral("QStackedWidget#AppRouter { background: %1; }\n").arg(css(t.scaffoldBackground));
    sheet += QStringLiteral("QWidget#AppBar { background: %1; color: %2; }\n")
                 .arg(css(t.appBarBackground), css(t.appBarForeground));
    sheet += QStringLiteral("QWidget#AppBar QLabel, QWidget#AppBar QToolButton { color: %1; }\n")
                 .arg(css(t.appBarForeground));
    sheet += QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px; "
                            "padding: 6px 16px; }\n")
                 .arg(css(t.raisedButtonBackground), css(s.primary));
    sheet += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(css(s.secondaryContainer));
    sheet += QStringLiteral("QPushButton:disabled { color: %1; }\n").arg(css(s.outline));
    if (t.popupMenuBackground.isValid())
        // A hairline edge: a white menu over a white card would otherwise have none.
        sheet += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }\n")
                     .arg(css(t.popupMenuBackground), css(s.onSurface), css(s.outlineVariant));
    // A colour given to a menu holds for its entries in every state, so the entry under the pointer or the
    // keyboard and a disabled one are drawn here, alike in both themes: the mark is the selection's colour,
    // as a field marks selected text, and a disabled entry is greyed as disabled text is. Every entry has
    // the same box, so that none moves when it is marked.
    sheet += QStringLiteral("QMenu::item { padding: 5px 24px 5px 14px; background: transparent; color: %1; }\n")
                 .arg(css(s.onSurface));
    sheet += QStringLiteral("QMenu::item:selected { background: %1; color: %2; }\n")
                 .arg(css(s.primary), css(readableOn(s.onPrimary, s.primary)));
    sheet += QStringLiteral("QMenu::item:disabled { background: transparent; color: %1; }\n").arg(css(disabledText(s)));
    sheet += QStringLiteral("QLabel#placeholderTitle { color: %1; font-size: 28px; }\n").arg(css(s.onSurface));
    sheet += QStringLiteral("QLabel#placeholderRoute { color: %1; font-size: 16px; }\n")
                 .arg(css(s.onSurfaceVariant));
    return sheet;
}

void applyTheme(QApplication& app, const AppTheme& theme) {
    app.setPalette(paletteFor(theme));
    app.setStyleSheet(styleSheetFor(theme));
    QFont font = app.font();
    // Noto CJK is the face the screens are drawn for; the others are fallbacks for machines without it.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("sans-serif")});
    app.setFont(font);
}

}  // namespace norvak
