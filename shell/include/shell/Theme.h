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

struct AppTheme {
    bool dark = false;
    QColor primaryColor;           // the theme's primary colour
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

QPalette paletteFor(const AppTheme& theme);
QString styleSheetFor(const AppTheme& theme);
// Sets the palette, the style sheet and the application font (a CJK face, so that Chinese text never
// falls back to boxes).
void applyTheme(QApplication& app, const AppTheme& theme);

}  // namespace norvak
