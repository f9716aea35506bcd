#pragma once
// The trigram colours ("颜色设置"): the colour each of the eight trigrams is drawn in on the Mei Hua chart,
// stored as six lower-case hexadecimal digits under its own key, chosen in a hue / saturation-value
// picker with a hexadecimal field (no alpha).
#include <array>
#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "shell/SettingsKeys.h"

class QLineEdit;
class QLabel;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class ModalDialog;
}

namespace norvak::settingsui {

struct TrigramColorSetting {
    const char* trigram;          // "乾"
    settings::TextKey key;        // "dynamicColorQian", default "f4de22"
    std::array<bool, 3> yang;     // the lines from the top down, true for a solid (yang) line
};
// 乾 兑 离 震 巽 坎 艮 坤, in the page's order.
const std::array<TrigramColorSetting, 8>& trigramColorSettings();

// The picker: a saturation (across) and value (down) area for the current hue, a hue bar, and a field
// taking "RRGGBB" or "AARRGGBB" (an alpha typed there is dropped). Every colour it gives is opaque.
class ColorPicker : public QWidget {
    Q_OBJECT
public:
    ColorPicker(AppContext& ctx, const QColor& start, QWidget* parent = nullptr);
    QColor color() const;
    // Picks `c` as if the user had chosen it (its alpha is dropped).
    void setColor(const QColor& c);
    // Types `text` into the hexadecimal field.
    void typeHex(const QString& text);
    QLineEdit* hexField() const { return hex_; }
    QWidget* svArea() const { return sv_; }
    QWidget* hueBar() const { return hueBar_; }
    // The picked hue (0 … 359), kept while the colour has none (grey, black, white).
    int hue() const { return hue_; }

signals:
    void colorChanged(const QColor& c);

private:
    friend class SvArea;
    friend class HueBar;
    void pickSv(double s, double v);
    void pickHue(int hue);
    void syncFromHsv(bool updateField);

    AppContext& ctx_;
    int hue_ = 0;
    double sat_ = 0, val_ = 0;
    std::optional<QColor> exact_;  // the colour given or typed, until the area or the bar moves it
    QWidget* sv_;
    QWidget* hueBar_;
    QLineEdit* hex_;
    QWidget* swatch_;
};

// `showTrigramColorPickerDialog`: opens the dialog over `page` and returns at once; "选择" runs
// `onChosen` with the picked colour (the starting one when nothing was touched), "取消" only closes.
ui::ModalDialog* showTrigramColorPickerDialog(QWidget* page, AppContext& ctx, const QColor& current,
                                              std::function<void(const QColor&)> onChosen, const QString& title);

class TrigramColorSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit TrigramColorSettingsPage(AppContext& ctx, QWidget* parent = nullptr);

    QColor colorOf(int trigram) const { return colors_[std::size_t(trigram)]; }
    // The text of a row: "【乾】颜色值：f4de22".
    QString rowText(int trigram) const;
    QWidget* row(int trigram) const { return rows_[std::size_t(trigram)]; }
    // A row tapped: the picker for that trigram.
    ui::ModalDialog* openPicker(int trigram);
    // "恢复默认" pressed: the confirmation.
    ui::ModalDialog* confirmRestoreDefaults();
    // The on-chosen action of a trigram.
    void applyChosenColor(int trigram, const QColor& picked);
    // `restoreDefaultTrigramColors`.
    void restoreDefaultTrigramColors();

private:
    void refreshRow(int trigram);

    AppContext& ctx_;
    std::array<QColor, 8> colors_;
    std::array<QWidget*, 8> rows_{};
    std::array<QLabel*, 8> texts_{};
    std::array<QWidget*, 8> previews_{};
};

}  // namespace norvak::settingsui
