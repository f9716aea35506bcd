#pragma once
// The shared UI kit: sizes that follow the window, theme colours, the plain button, radio and settings
// rows, the list divider, the sign-in prompt, the calendar sheet, URL opening, keyboard dismissal and the
// two layout rules of bottom sheets and picker columns. Every screen builds from these.
//
// Sizes: the numbers the screens are drawn with are logical pixels at the smallest window (1280 × 768);
// `px`/`pt` scale them by the screen adapter's text factor relative to that window, so a larger window
// draws everything proportionally larger and the smallest one draws the numbers as given.
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QStringView>
#include <QWidget>

#include "shell/ui/ScreenScaling.h"

class QLabel;
class QPainter;

namespace norvak {
class AppContext;
class AppPreferences;
struct AppTheme;
}  // namespace norvak
namespace norvak::settings {
struct TextKey;
}

namespace norvak::ui {

// --- sizes ----------------------------------------------------------------------------------------
double sizeFactor(const AppContext& ctx);
int px(const AppContext& ctx, double units);
// A font of `points` (scaled like `px`) in the application's CJK family.
QFont uiFont(const AppContext& ctx, double points, int weight = QFont::Normal);
// The brush-script Kai (楷) face that the detailed chart views use for their characters: the first
// installed Kai family (fonts-arphic-ukai on Debian), else the application's CJK family, so that a
// machine without it still draws every character. Sized like `uiFont`.
QFont kaiFont(const AppContext& ctx, double points, int weight = QFont::Normal);
// The Kai family `kaiFont` uses; empty when no Kai face is installed.
QString kaiFamily();

// --- theme colours --------------------------------------------------------------------------------
QColor themeSubtleTextColor(const AppTheme& t);
QColor themeLineColor(const AppTheme& t);
QColor themeCardColor(const AppTheme& t);
QColor themePanelColor(const AppTheme& t);
QColor themePageColor(const AppTheme& t);
QColor themeTextColor(const AppTheme& t);
// Paints a widget's own background in one colour (its Window role), as the plain panels and pages use.
void fillBackground(QWidget* w, const QColor& colour);

// The colour of the element of one stem or branch character; nullopt for any other text.
std::optional<QColor> fiveElementColor(QStringView text);

inline const QColor kGrey{0x9E, 0x9E, 0x9E};  // 0xFF9E9E9E (QColor takes r, g, b, a)

// --- colours stored as text ------------------------------------------------------------------------
// `parseHexColour`: six hexadecimal digits (red, green, blue), in either case and with or without a
// leading "#", as an opaque colour; nullopt for any other text.
std::optional<QColor> parseHexColour(QStringView text);
// `colorToHex`: the colour's red, green and blue as six lower-case hexadecimal digits, leading zeros
// kept ("f4de22", "000000"); the alpha is left out.
QString colorToHex(const QColor& color);
// The colour stored under `key` (six hexadecimal digits); the key's default when it is absent or not a
// colour.
QColor storedHexColour(const AppPreferences& prefs, const settings::TextKey& key);

// --- keyboard focus -------------------------------------------------------------------------------
// Removes keyboard focus from whatever field inside `page` holds it.
void dismissKeyboard(QWidget* page);
// Makes a press on the background of `page` (anywhere no child takes the press) drop keyboard focus. A
// press on the field that holds the keyboard, with any button, leaves it there.
void dismissKeyboardOnTap(QWidget* page);

// --- AppButton --------------------------------------------------------------------------------------
// A plain pressable area around one child: no padding, corner radius 0, child centred, drawn at 60 %
// opacity while pressed. A press first drops keyboard focus inside its page, then calls `onPressed`.
// Optional fill and outline make the rounded buttons of the forms.
class AppButton : public QAbstractButton, public ScreenScalable {
    Q_OBJECT
public:
    AppButton(QWidget* child, std::function<void()> onPressed, QWidget* parent = nullptr);
    // A button whose child is a centred text label.
    static AppButton* withText(const QString& text, const QFont& font, const QColor& color,
                               std::function<void()> onPressed, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    QLabel* label() const;  // the child when it is a text label
    void setOnPressed(std::function<void()> f) { onPressed_ = std::move(f); }
    void setFill(const QColor& fill, double radius);
    void setOutline(const QColor& color, double width, double radius);
    QColor fillColour() const { return fill_; }
    QColor outlineColour() const { return outline_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    double cornerRadius() const { return radius_; }
    // The corner radius follows the window; line widths stay hairlines.
    void rescaleBy(double ratio) override { radius_ *= ratio; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void nextCheckState() override {}

private:
    void activate();
    void placeChild();
    QWidget* child_;
    std::function<void()> onPressed_;
    QColor fill_, outline_;
    double radius_ = 0, outlineWidth_ = 0;
};

// --- radio rows -----------------------------------------------------------------------------------
class RadioRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double height = 20;
        std::optional<double> width;  // natural width when none
        int value = 0;
        int groupValue = 0;
        double scale = 0.9;
        std::function<void(int)> onChanged;  // none: drawn disabled, taps ignored
        QString label;
        std::optional<QColor> selectedColor;  // ColoredRadioRow
    };
    RadioRow(AppContext& ctx, Options options, QWidget* parent = nullptr);
    void setGroupValue(int groupValue);
    int groupValue() const { return o_.groupValue; }
    bool isSelected() const { return o_.value == o_.groupValue; }
    const Options& options() const { return o_; }
    // Acts like a tap on the radio: calls onChanged with the row's value when it has one.
    void choose();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    AppContext& ctx_;
    Options o_;
};

// As RadioRow (width 22 and scale 1 at every use) with its own selected fill.
RadioRow* makeColoredRadioRow(AppContext& ctx, int value, int groupValue, QColor selectedColor,
                              std::function<void(int)> onChanged, const QString& label,
                              QWidget* parent = nullptr);

// --- switch -----------------------------------------------------------------------------------------
// An on/off switch, the trailing control of switch rows: a rounded track (primary colour when on) with a
// round thumb, 52 × 32 at scale 1. A tap asks for the other state through `onToggle`; the owner shows
// what it keeps with `setOn`.
class ToggleSwitch : public QWidget {
    Q_OBJECT
public:
    ToggleSwitch(AppContext& ctx, bool on, std::function<void(bool)> onToggle, double scale = 1.0,
                 QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    // Acts like a tap: asks for the other state.
    void toggle();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    AppContext& ctx_;
    bool on_;
    std::function<void(bool)> onToggle_;
    double scale_;
};

// --- list divider and settings rows ---------------------------------------------------------------
class ListDivider : public QWidget {
public:
    explicit ListDivider(AppContext& ctx, std::optional<double> indent = std::nullopt, QWidget* parent = nullptr);
    double indent() const { return indent_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    double indent_;
};

struct BoxDecoration {
    QColor color;  // invalid: transparent
    QColor borderColor;
    double borderWidth = 0;
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    static BoxDecoration card(const QColor& c, double radius = 0) { return {c, {}, 0, radius, radius, radius, radius}; }
};

// The forward arrow (a chevron) of the settings rows, drawn into `box`.
void paintForwardArrow(QPainter& p, const QRectF& box, const QColor& color, bool rightToLeft = false);

// The "more" mark that opens a page's menu: three dots side by side across the middle of `box`. The app
// bar's menu button and the date row's chip both draw it, so a user who knows one knows the other.
void paintMoreMark(QPainter& p, const QRectF& box, const QColor& color);
// The mark on a transparent square `side` pixels wide, for a label (`setScaledPixmap`).
QPixmap moreMarkPixmap(int side, const QColor& color, qreal dpr);

// The common box of the three settings rows: a decorated, pressable row holding title, optional
// subtitle and a trailing view.
class SettingsRowBase : public QWidget {
    Q_OBJECT
public:
    SettingsRowBase(AppContext& ctx, BoxDecoration decoration, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> f) { onTap_ = std::move(f); }
    void tap() { if (onTap_) onTap_(); }
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    AppContext& ctx_;
    BoxDecoration decoration_;
    QLabel* title_ = nullptr;
    std::function<void()> onTap_;
    bool pressed_ = false;
    bool splash_ = false;
};

// Title and a forward arrow; inset 16 left, 12 right.
class SettingsLinkRow : public SettingsRowBase {
public:
    SettingsLinkRow(AppContext& ctx, const QString& title, std::function<void()> onTap,
                    BoxDecoration decoration = {}, QWidget* parent = nullptr);
};

// Title, optional grey subtitle, trailing view; inset `contentPadding`.
class SettingsOptionRow : public SettingsRowBase {
public:
    SettingsOptionRow(AppContext& ctx, const QString& title, const QString& subtitle, std::function<void()> onTap,
                      BoxDecoration decoration, QWidget* trailing, QMargins contentPadding, QWidget* parent = nullptr);
};

// Title and trailing view under a rectangular splash whose press does nothing (`buildListRow`).
class SettingsRow : public SettingsRowBase {
public:
    SettingsRow(AppContext& ctx, const QString& title, BoxDecoration decoration, QWidget* trailing,
                QWidget* parent = nullptr);
};
inline SettingsRow* buildListRow(AppContext& ctx, const QString& title, BoxDecoration decoration, QWidget* trailing,
                                 QWidget* parent = nullptr) {
    return new SettingsRow(ctx, title, decoration, trailing, parent);
}

// --- title bar ------------------------------------------------------------------------------------
// The app bar of the pushed pages: a back arrow (when `onBack` is given), a centred title, optional
// trailing widgets.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    TitleBar(AppContext& ctx, const QString& title, std::function<void()> onBack, QWidget* parent = nullptr);
    void addTrailing(QWidget* w);
    // The width of the back-arrow side and of the trailing side (120 by default), for wider actions.
    void setSideWidth(double units);
    QLabel* titleLabel() const { return title_; }
    AppButton* backButton() const { return back_; }
    void setBackground(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    QLabel* title_;
    AppButton* back_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* trailing_;
    QColor background_;
};

// --- layout delegates -----------------------------------------------------------------------------
// A bottom sheet's single child: full width, height 0 … 304 + extraHeight, risen by `progress`.
struct BottomSheetLayoutDelegate {
    double progress = 1;
    double extraHeight = 0;
    double maxChildHeight() const { return 304 + extraHeight; }
    // The child's rectangle for an available size and the child's wanted height.
    QRectF place(QSizeF available, double wantedHeight) const;
};

// Picker columns side by side over the available width (see the region picker).
struct EvenRowLayoutDelegate {
    std::vector<double> widths;
    double contentWidth = 0;
    std::vector<QRectF> layout(QSizeF available) const;
};

// --- platform helpers -----------------------------------------------------------------------------
// Parses `address` and asks the platform to open it; false when it is no address or the platform refused.
bool openExternalUrl(AppContext& ctx, const QString& address);

// --- hooks that later screens fill ----------------------------------------------------------------
// Pages that the shell shows but other modules build. Each builder makes a new page; an empty builder
// leaves the shell's stand-in (an empty page naming what belongs there).
struct EmbeddedPages {
    std::function<QWidget*(AppContext&)> calendarSheetPage;  // CalendarPage with inSheet true
    std::function<QWidget*(AppContext&)> calendarPage;       // CalendarPage with inSheet false (home)
    std::function<QWidget*(AppContext&)> caseListPage;       // CaseListPage (home)
    std::function<QWidget*(AppContext&)> moduleLibraryPage;  // the module library's tabs (home)
};
EmbeddedPages& embeddedPages(AppContext& ctx);

// --- the sign-in prompt and the calendar sheet ----------------------------------------------------
class ModalDialog;
class BottomSheet;
// Opens the sign-in prompt over `page` and returns at once; "去登录" opens "/login/login" on top.
ModalDialog* showLoginRequiredDialog(QWidget* page, AppContext& ctx);
// Opens the calendar sheet (560 high, title "日历") over `page`.
BottomSheet* showCalendarSheet(QWidget* page, AppContext& ctx);

}  // namespace norvak::ui
