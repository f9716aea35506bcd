#pragma once
// The small views at the top of a casting panel or chart page: the time row, the four-pillar block with
// its 空 marks, two date rows and a button with a vertical caption. They draw what they are given and
// report taps through the callbacks they are given; the screens decide what a tap does.
#include <functional>
#include <vector>

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "calendar/calendar.h"

namespace norvak {
class AppContext;
struct AppTheme;
}
namespace norvak::ui {
class AppButton;
}

namespace norvak::calview {

// Colours that carry meaning in every header.
inline const QColor kPillarColour{0xFF, 0x5A, 0x00};     // stems and branches
inline const QColor kSecondaryColour{0xAF, 0xAE, 0xB1};  // voids and na-yin in the detailed layout, arrows
inline const QColor kButtonGrey{0x9E, 0x9E, 0x9E};       // unchosen buttons, the side chip

// The panel of the pillar block on the chart pages that set it apart from their page: a pale grey-green on
// the light theme, a step lighter than the page's panels on the dark one.
QColor chartHeaderPanelColour(const AppTheme& theme);
// A colour fixed by its meaning (the red of the 旬空, 旬首 and 月将 values) as it is drawn on that panel:
// its own hue, lightened on the dark theme as far as it takes to be read.
QColor chartHeaderValueColour(const AppTheme& theme, const QColor& fixed);

// A filled rectangle with rounded corners behind its children.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const QColor& colour, double radius, QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    double radius() const { return radius_; }
    void setColour(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
    double radius_;
};

// A label that calls back when it is clicked.
class TapLabel : public QLabel {
    Q_OBJECT
public:
    explicit TapLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
    void setOnTap(std::function<void()> f) { onTap_ = std::move(f); }
    void tap() { if (onTap_) onTap_(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void()> onTap_;
};

// "时间" and the date text on a rounded panel 46 high, in shares 3 : 17 : 2 of the width. No tap of its
// own: the screens wrap it in the area that opens the date-time picker.
class ChartTimeRow : public RoundedPanel {
    Q_OBJECT
public:
    ChartTimeRow(AppContext& ctx, const QString& dateText, const QColor& panelColour, QWidget* parent = nullptr);
    QLabel* captionLabel() const { return caption_; }
    QLabel* dateLabel() const { return date_; }
    void setDateText(const QString& text);

private:
    QLabel* caption_;
    QLabel* date_;
};

// The caption of a VerticalCaptionButton: its characters one above the other, each line 1.2 times the
// font's size high, with the room above and below them part of its box. A CJK face's own line spacing
// (near 1.45 times its size) would leave the Liu Yao page's two four-character switches too little room
// in its band of a fixed height. Its text is the characters one a line.
class StackedCaption : public QLabel {
    Q_OBJECT
public:
    explicit StackedCaption(const QStringList& characters, QWidget* parent = nullptr);
    void setColour(const QColor& c);
    QColor colour() const { return colour_; }
    // The height of one character's line, in pixels.
    double lineStep() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList characters_;
    QColor colour_;
};

// A button whose caption characters stand one above the other (18, bold), on the theme's container colour
// (the band it stands on). It is never laid out smaller than its characters need.
class VerticalCaptionButton : public QWidget {
    Q_OBJECT
public:
    VerticalCaptionButton(AppContext& ctx, const QStringList& characters, std::function<void()> onPressed,
                          const QColor& captionColour, QWidget* parent = nullptr);
    void setCaptionColour(const QColor& c);
    QColor captionColour() const { return colour_; }
    QString caption() const { return characters_.join(QString()); }
    QStringList characters() const { return characters_; }
    ui::AppButton* button() const { return button_; }
    // The label the characters stand in and their font.
    StackedCaption* captionView() const { return label_; }
    QFont captionFont() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void updateText();
    QStringList characters_;
    QColor colour_;
    StackedCaption* label_;
    ui::AppButton* button_;
};

// The four pillars (year, month, day, hour) with their void pairs, then `trailing` filling the row. The
// whole panel is one tap area.
class ChartHeader : public RoundedPanel {
    Q_OBJECT
public:
    // `labelled` true: "甲辰年 / 寅卯空" per pillar; false: stem over branch, void pair and na-yin columns.
    // Reads items 0-15 of `dateInfo`. `trailing` may be null.
    ChartHeader(AppContext& ctx, const cal::ChartDateInfo& dateInfo, const QColor& panelColour, bool labelled,
                const QColor& dayVoidColour, QWidget* trailing, std::function<void()> onTap,
                QWidget* parent = nullptr);

    bool labelled() const { return labelled_; }
    // The labels of pillar 0..3 in reading order. Labelled: stem-branch, 年/月/日/时, void pair, 空.
    // Detailed: stems over branch, void pair over 空, na-yin (each stacked one character a line).
    const std::vector<QLabel*>& pillarLabels(int pillar) const { return pillars_[size_t(pillar)]; }
    // The visible texts of a pillar with the stacking removed, e.g. {"甲辰", "年", "寅卯", "空"}.
    QStringList pillarTexts(int pillar) const;
    void tap() { if (onTap_) onTap_(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool labelled_;
    std::function<void()> onTap_;
    std::vector<QLabel*> pillars_[4];
};

// A date line with an optional side button on the right: a grey chip with the "more" mark of the app
// bar's menu button, from which the pages without an app bar open their menu.
class DateRow : public RoundedPanel {
    Q_OBJECT
public:
    DateRow(AppContext& ctx, double radius, const QString& dateText, const QColor& panelColour,
            std::function<void()> onSideButton, std::function<void()> onTextTap, bool showSideButton,
            QWidget* parent = nullptr);
    TapLabel* dateLabel() const { return date_; }
    // Null when the side button is not shown.
    ui::AppButton* sideButton() const { return side_; }
    void setDateText(const QString& text);

protected:
    DateRow(AppContext& ctx, double radius, const QString& dateText, const QColor& panelColour,
            std::function<void()> onSideButton, std::function<void()> onTextTap, bool showSideButton,
            bool withArrow, QWidget* parent);

private:
    TapLabel* date_;
    ui::AppButton* side_ = nullptr;
    QLabel* arrow_ = nullptr;
    friend class DateRowWithArrow;
};

// As DateRow with square corners (whatever radius is given) and a grey forward arrow right after the
// text; the arrow takes no taps.
class DateRowWithArrow : public DateRow {
    Q_OBJECT
public:
    DateRowWithArrow(AppContext& ctx, double radius, const QString& dateText, const QColor& panelColour,
                     std::function<void()> onSideButton, std::function<void()> onTextTap, bool showSideButton,
                     QWidget* parent = nullptr);
    QLabel* arrowLabel() const { return arrow_; }
};

}  // namespace norvak::calview
