#pragma once
// The Jin Kou Jue chart page: the palace grid (or the selected palace alone) beside the header card with
// the date, the four pillars, 四大空亡, cast type, 月将 and 年命, the 神煞 and movement rows, the question,
// the judgement and "保存". Its menu opens the action sheet: two hours earlier or later and back, 日历,
// 复制, 分享 and the switch between the grid and the single palace.
#include <functional>

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "jinkoujue_ui/JinKouJuePageState.h"
#include "shell/ui/Overlays.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace norvak {
class AppContext;
}
namespace norvak::calview {
class ChartHeader;
class RoundedPanel;
}  // namespace norvak::calview
namespace norvak::cases {
class BijiController;
}
namespace norvak::ui {
class AppButton;
}  // namespace norvak::ui

namespace norvak::chartkit {
class ChartPageFrame;
class CaseSaveFlow;
}

namespace norvak::jinkouui {

class JinKouJuePalaceGrid;
class FourPositionBlock;

class JinKouJueDetailPage : public QWidget {
    Q_OBJECT
public:
    // `cases`: the shared case-list controller (save and reopen go through it); `now` the clock.
    JinKouJueDetailPage(AppContext& ctx, JinKouJuePageArgs args, cases::BijiController* cases,
                        std::function<cal::DateTime()> now, QWidget* parent = nullptr);

    const JinKouJuePageState& state() const { return s_; }
    JinKouJuePageState& mutableState() { return s_; }

    // Taps on the palace views.
    void onPalaceCellTap(int cell);
    void onCentreBoxTap();
    void onSingleBlockTap();
    // Grid or single palace; stored for the next page.
    void setSinglePalaceView(bool single);
    // The four-pillar block's two layouts; stored for the next page.
    void toggleFourPillarStyle();

    // The action sheet and its actions.
    ui::BottomSheet* openActionSheet();
    ui::BottomSheet* actionSheet() const { return actionSheet_; }
    void shiftTimeForward();
    void shiftTimeBack();
    void restoreTime();
    void copyText();
    ui::BottomSheet* shareChart();

    // "保存".
    void save();
    bool saveInFlight() const;

    // The views, for the tests and the benchmark.
    JinKouJuePalaceGrid* palaceGrid() const { return grid_; }
    FourPositionBlock* singlePalace() const { return single_; }
    calview::ChartHeader* chartHeader() const { return header_; }
    QPlainTextEdit* questionField() const;
    QPlainTextEdit* judgementField() const;
    QWidget* titleBar() const;
    QWidget* dateRow() const { return dateRow_; }
    // The header card as text, one line per part: the date line (absent for a cast by given pillars),
    // the four pillars, "四大空亡 水", "时间起课 月将 子", then the 年命 rows shown.
    QString headerText() const;
    // The 神煞 and movement rows shown, "人煞 a b" … one a line; hidden rows left out.
    QString shenShaText() const;
    // The part of the page the share picture shows (palace view, header card … question), in the
    // coordinates of `chartArea()`.
    QWidget* chartArea() const;
    QRegion chartPart() const;

    // Re-reads the state into the view.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    jkj::JinKouJueSettings chartSettings() const;
    void rebuildHeaderCard();
    void addProblemLine();
    void layoutPalaceView();
    void startReopen();
    void toast(const QString& text);

    AppContext& ctx_;
    std::function<cal::DateTime()> now_;
    JinKouJuePageState s_;
    chartkit::CaseSaveFlow* flow_ = nullptr;

    QWidget* leftColumn_ = nullptr;
    QWidget* rightTop_ = nullptr;
    JinKouJuePalaceGrid* grid_ = nullptr;
    FourPositionBlock* single_ = nullptr;
    calview::RoundedPanel* headerCard_ = nullptr;
    QVBoxLayout* headerColumn_ = nullptr;
    QWidget* dateRow_ = nullptr;
    calview::ChartHeader* header_ = nullptr;
    QWidget* nianMingBox_ = nullptr;
    QLabel* problem_ = nullptr;
    calview::RoundedPanel* shenShaPanel_ = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> shenShaRows_;
    chartkit::ChartPageFrame* frame_ = nullptr;
    QPointer<ui::BottomSheet> actionSheet_;
};

}  // namespace norvak::jinkouui
