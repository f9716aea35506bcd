#pragma once
// The light and dark themes: one colour scheme per brightness plus the few component colours the
// application sets itself. Built once, on first use.
#include <QColor>
#include <QString>

class QApplication;
class QPalette;

namespace norvak {

class AppPreferences;

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
    QColor background, onBackground;
};

// Two primaries, each where a screen names it. The theme's own primary colour (`primaryColor`) is green in
// both themes: the sign-in and reset forms, the agreement's links, the calendar grid and the twelve-stage
// table are drawn in it. The colour scheme's primary (`scheme.primary`) is green in the light theme and
// lilac in the dark one: the home column, the radios, the tab hosts and every method's pages follow it.
struct AppTheme {
    bool dark = false;
    QColor primaryColor;           // the theme's primary colour, the same in both themes
    QColor scaffoldBackground;     // page background
    QColor appBarBackground;
    QColor appBarForeground;       // icons and title text of the app bar
    QColor raisedButtonBackground;
    QColor popupMenuBackground;    // invalid: the toolkit's default
    ColorScheme scheme;
};

const AppTheme& lightTheme();
const AppTheme& darkTheme();

// `readThemeSetting`: the integer preference "theme", 1 when absent. 0 selects the dark theme.
int readThemeSetting(const AppPreferences& prefs);
const AppTheme& themeForSetting(int themeSetting);

// WCAG contrast of two opaque colours, from 1 (the same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// The contrast that a text needs on its background to be read comfortably.
inline constexpr double kMinTextContrast = 4.5;
// `fg` as it can be read on `bg`: unchanged when it already reaches `minRatio`, else the nearest colour of
// the same hue and saturation (only the lightness moved, away from the background) that does. A fixed
// colour that carries meaning keeps its hue on any background this way.
QColor readableOn(const QColor& fg, const QColor& bg, double minRatio = kMinTextContrast);
// A colour that a screen fixes for its meaning (an element's colour, a red value, a grey secondary text),
// as `theme` draws it on `bg`: itself on the light theme, for which it was chosen, and on the dark theme
// `readableOn` the dark background.
QColor fixedColourOn(const AppTheme& theme, const QColor& fixed, const QColor& bg);

QPalette paletteFor(const AppTheme& theme);
QString styleSheetFor(const AppTheme& theme);
// Sets the palette, the style sheet and the application font (a CJK face, so that Chinese text never
// falls back to boxes).
void applyTheme(QApplication& app, const AppTheme& theme);

}  // namespace norvak
