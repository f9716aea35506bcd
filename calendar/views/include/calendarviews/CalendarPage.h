#pragma once
// The "日历" screen: a month grid of solar days (each the day number over the term that begins that day,
// else the lunar day name) paging from 1900-01 to 2099-12, and under it the details card of the selected
// day. Shown on the home screen and in the module tab list (inSheet false) and inside the calendar sheet
// (inSheet true, smaller cells).
#include <functional>

#include <QWidget>

#include "calendarviews/CalendarController.h"

class QLabel;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class AppButton;
}

namespace norvak::calview {

class TapLabel;
class WordFlow;

// Opens the date-time picker over `page` at `start` in `mode`; `onConfirm` gets the chosen moment and
// mode. The picker module installs it; until then the month title opens nothing.
using DateTimePickerOpener =
    std::function<void(QWidget* page, const cal::DateTime& start, int mode,
                       std::function<void(const cal::DateTime&, int)> onConfirm)>;
DateTimePickerOpener& calendarPickerOpener(AppContext& ctx);

// The grid of one month: whole weeks from Sunday, painted cells, taps and horizontal swipes.
class MonthGrid : public QWidget {
    Q_OBJECT
public:
    MonthGrid(AppContext& ctx, CalendarController& controller, bool inSheet, QWidget* parent = nullptr);
    int rowHeight() const;
    QSize cellBoxSize() const;
    int rows() const;
    // The slot of the i-th shown day and its painted box.
    QRect slotRect(int index) const;
    QRect cellRect(int index) const;
    // The shown day under a point; -1 when none.
    int indexAt(QPoint p) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    AppContext& ctx_;
    CalendarController& controller_;
    bool inSheet_;
    QPoint pressPos_;
    bool pressed_ = false;
};

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    CalendarPage(AppContext& ctx, bool inSheet, Clock clock = chinaNow, QWidget* parent = nullptr);

    bool inSheet() const { return inSheet_; }
    CalendarController& controller() { return *controller_; }
    MonthGrid* grid() const { return grid_; }
    TapLabel* monthTitle() const { return title_; }
    ui::AppButton* todayButton() const { return today_; }
    ui::AppButton* previousButton() const { return prev_; }
    ui::AppButton* nextButton() const { return next_; }
    QLabel* lunarLine() const { return lunarLine_; }
    QLabel* pillarLineLabel() const { return pillarLine_; }
    QLabel* previousTermLabel() const { return prevTerm_; }
    QLabel* nextTermLabel() const { return nextTerm_; }
    WordFlow* yiWords() const { return yi_; }
    WordFlow* jiWords() const { return ji_; }
    QStringList weekdayLabels() const;

    // The month title was tapped: opens the date-time picker when one is installed.
    void openPicker();

private:
    void refresh();

    AppContext& ctx_;
    bool inSheet_;
    CalendarController* controller_;
    MonthGrid* grid_;
    TapLabel* title_;
    ui::AppButton* today_;
    ui::AppButton* prev_;
    ui::AppButton* next_;
    QList<QLabel*> weekdays_;
    QLabel* lunarLine_;
    QLabel* pillarLine_;
    QLabel* prevTerm_;
    QLabel* prevTermTime_;
    QLabel* nextTerm_;
    QLabel* nextTermTime_;
    WordFlow* yi_;
    WordFlow* ji_;
};

// Words laid out left to right with a fixed gap, wrapping to the next line as needed.
class WordFlow : public QWidget {
    Q_OBJECT
public:
    WordFlow(const QFont& font, const QColor& colour, int gap, QWidget* parent = nullptr);
    void setWords(const QStringList& words);
    const QStringList& words() const { return words_; }
    void setColour(const QColor& c);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList words_;
    QColor colour_;
    int gap_;
};

}  // namespace norvak::calview
