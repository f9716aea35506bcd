#pragma once
// The Da Liu Ren chart page: the parameter panel, "立即起课" and "重置", and the result area with the
// header, the chart body, the 直指 link, the 课体 line, the two text fields, "保存" and "复制".
#include <functional>
#include <QPointer>
#include <QWidget>
#include "calendarui/SolarTime.h"
#include "chartkit/TapRow.h"
#include "liuren_ui/LiuRenPageState.h"
#include "shell/ui/Overlays.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace norvak {
class AppContext;
}
namespace norvak::calview {
class ChartHeader;
class ShenShaPanel;
}
namespace norvak::cases {
class BijiController;
}
namespace norvak::ui {
class AppButton;
class RadioRow;

}  // namespace norvak::ui

namespace norvak::chartkit {
class CaseSaveFlow;
class ChartPageFrame;
class PanelVeil;
}

namespace norvak::liurenui {

using chartkit::TapRow;
class LiuRenChartBody;
class LessonExplanationSheet;

class LiuRenDetailPage : public QWidget {
    Q_OBJECT
public:
    // `cases`: the shared case-list controller (save and reopen go through it); `now` the clock.
    LiuRenDetailPage(AppContext& ctx, LiuRenPageArgs args, cases::BijiController* cases,
                     std::function<cal::DateTime()> now, QWidget* parent = nullptr);

    const LiuRenPageState& state() const { return s_; }
    LiuRenPageState& mutableState() { return s_; }

    // The actions of the page's buttons and links.
    void castNow();       // 立即起课
    void reset();         // 重置
    void save();          // 保存
    void copyText();      // 复制
    // The place sheet's 确定: the place and its corrections stored, the page's moment corrected.
    void onPlaceConfirmed(const cal::PlaceRecord& place);
    // The date picker's 确定 and the 月将 sheet's 确定.
    void onDateConfirmed(const cal::DateTime& m, int mode);
    void onMonthGeneralConfirmed(int branch);
    LessonExplanationSheet* openLessonSheet();  // 点击查看直指
    bool saveInFlight() const;

    // The panel's rows and fields (for the tests and for the tab host's form).
    TapRow* placeRow() const { return placeRow_; }
    TapRow* dateRow() const { return dateRow_; }
    TapRow* pillarRow() const { return pillarRow_; }
    TapRow* monthGeneralRow() const { return monthRow_; }
    TapRow* querentRow(int which) const { return which == 2 ? querent2_ : querent1_; }
    QLineEdit* liveHourField() const { return liveHour_; }
    QPlainTextEdit* questionField() const;
    QPlainTextEdit* judgementField() const;
    LiuRenChartBody* chartBody() const { return body_; }
    QWidget* resultArea() const;
    // The header as shown, one line per part: the four pillars ("甲辰年 申酉空 …"), the moment, the
    // voids, decade head, month general and cast type, then the querents; joined by "\n".
    QString headerText() const;
    calview::ChartHeader* chartHeader() const { return header_; }
    QString patternLineText() const; // "课体 …"
    bool panelLocked() const;
    ui::BottomSheet* openSheet() const { return sheet_; }  // the 直指 sheet while open

    // Re-reads the state into the view.
    void refresh();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildPanel(QWidget* host);
    void rebuildHeader();
    void buildResult();
    void startReopen();
    void toast(const QString& text);

    AppContext& ctx_;
    cases::BijiController* cases_;
    std::function<cal::DateTime()> now_;
    LiuRenPageState s_;
    chartkit::CaseSaveFlow* saveFlow_ = nullptr;

    chartkit::ChartPageFrame* frame_ = nullptr;
    QWidget* panel_ = nullptr;
    chartkit::PanelVeil* panelCover_ = nullptr;
    TapRow *placeRow_ = nullptr, *dateRow_ = nullptr, *pillarRow_ = nullptr, *monthRow_ = nullptr;
    TapRow *querent1_ = nullptr, *querent2_ = nullptr;
    QLineEdit* liveHour_ = nullptr;
    ui::RadioRow *shehai1_ = nullptr, *shehai2_ = nullptr;
    QWidget* headerSlot_ = nullptr;
    calview::ChartHeader* header_ = nullptr;
    QLabel *momentLine_ = nullptr, *infoLine_ = nullptr, *line3_ = nullptr, *pattern_ = nullptr;
    calview::ShenShaPanel* shensha_ = nullptr;
    LiuRenChartBody* body_ = nullptr;
    QPointer<ui::BottomSheet> sheet_;
};

}  // namespace norvak::liurenui
