#pragma once
// The frame every method's chart page stands in, so that what they share is built (and mended) once:
//
//   - on top, the title bar of a page opened on its route ("Norvak排盘 梅花排盘", a back arrow, an optional
//     menu button) or, on the page of a module tab, the parameter band that the page fills;
//   - for a workbench page (a band, then the chart after "立即排盘"), the prompt "请选择参数后，点击立即排盘"
//     standing in for the result area until a chart is shown, and a result area that scrolls when the
//     chart needs more room than it has; for the other pages a result area that scrolls vertically;
//   - the question and judgement fields, growing with their text between the line counts the page gives,
//     written into the page's state as they are edited; on a workbench page they stand in the notes
//     column beside the chart with "保存" and "复制";
//   - for a stored case that cannot be recast, its reason above the result area and no chart: the parts
//     of the page that draw its chart are hidden, and its menu offers nothing that needs a chart.
//
//   ChartPageFrame::Options o;
//   o.navigated = s_.isNavigated;
//   o.title = QStringLiteral("六壬排盘");
//   o.band = {180, QStringLiteral("paramPanel"), false};
//   o.question = {QStringLiteral("所问之事"), 250, 1, 20};
//   o.judgement = {QStringLiteral("背景,断语,反馈"), 500, 1, 50};
//   frame_ = new chartkit::ChartPageFrame(ctx_, this, o);
//   frame_->bindNotes(&s_.question, &s_.judgement);
//   flow_->showTextsIn(frame_);  // the page's CaseSaveFlow
//   if (frame_->band()) buildPanel(frame_->band());
//   ... lay the chart out in frame_->result(), add frame_->notesColumn(...) beside it
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "chartkit/CaseSaveFlow.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/ChartMenu.h"
#include "shell/ui/ModuleTabHost.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class AppButton;
class BottomSheet;
class TitleBar;
}  // namespace norvak::ui

namespace norvak::chartkit {

// One of a page's two text fields: its label (the hint), the most characters it takes and the fewest and
// most lines it shows before it scrolls.
struct NotesFieldLimits {
    QString label;
    int maxLength = 250;
    int minLines = 1;
    int maxLines = 20;
};

class ChartPageFrame : public QObject, public ui::FloatingButtonRoom {
    Q_OBJECT
public:
    enum class Kind {
        Workbench,  // a parameter band (on the page of a tab), then the prompt or the result area
        Scrolling,  // the chart at once, in a vertically scrolling area
    };
    struct Band {
        double height = 0;  // design units
        QString objectName;
        bool ruleBelow = false;  // a hairline under it
    };
    struct Options {
        Kind kind = Kind::Workbench;
        bool navigated = false;
        QString title;               // the title bar's text on a page opened on its route
        std::function<void()> menu;  // when set, a menu button at the title bar's right
        Band band;                   // a workbench page in a tab: the parameter band
        double routedBandHeight = 0;  // a workbench page on its route: an empty band under the title bar
        // The result stays laid out under an opaque prompt instead of being hidden, for a page whose
        // chart is costly to lay out again when it is shown.
        bool promptCoversResult = false;
        NotesFieldLimits question{QStringLiteral("所问之事"), 250, 1, 20};
        NotesFieldLimits judgement;
    };

    ChartPageFrame(AppContext& ctx, QWidget* page, Options options);

    ui::TitleBar* titleBar() const { return titleBar_; }
    // The band the page fills with its parameters (null on a page opened on its route or without one).
    QWidget* band() const { return band_; }
    // Where the page lays out its chart. On a workbench page it is filled with the container colour and
    // holds `resultRow()`, with free space on either side on a page opened on its route; on a scrolling
    // page it is the scrolled widget, with no layout of its own.
    QWidget* result() const { return result_; }
    QHBoxLayout* resultRow() const { return resultRow_; }
    // The area that scrolls `result()`: vertically on a scrolling page; on a workbench page either way,
    // when the chart laid out in the result needs more room than the page leaves it.
    QScrollArea* scroll() const { return scroll_; }
    // The page's column, top to bottom: the title bar, the band, the result (or its scroll area). A page
    // may put something of its own between them, such as a block that stays while the rest scrolls.
    QVBoxLayout* column() const { return column_; }
    QLabel* prompt() const { return prompt_; }
    CaseTextField* question() const { return question_; }
    CaseTextField* judgement() const { return judgement_; }

    // The fields write `question` and `judgement` (the page's state, living as long as the page) as they
    // are edited; `showNotes` puts those texts back in the fields after the state changed.
    void bindNotes(std::string* question, std::string* judgement);
    void showNotes();
    // Puts these texts in the bound state and the fields (texts stored elsewhere, from the save flow).
    void showNotes(const std::string& question, const std::string& judgement);

    // Workbench pages: the result area in place of the prompt, or the prompt again.
    void showResult(bool shown);
    bool resultShown() const { return resultShown_; }

    // The column beside a workbench page's chart: "占问" beside the question field and the judgement field
    // under it, scrolling when they are taller than the column, then a strip with "保存" ("saveButton")
    // and "复制" ("copyButton"), `buttonWidth` wide each.
    QWidget* notesColumn(double buttonWidth, double leftMargin, std::function<void()> onSave,
                         std::function<void()> onCopy);

    // Shown in place in a module tab, under its floating button: a workbench page's 保存 and 复制 stand
    // above the button's corner, a scrolling page's chart can be scrolled up out of it.
    void keepClearOf(QSize room) override;

    // A stored case that could not be recast (`CaseFields::caseRefusal`): the chart the page holds is of
    // another moment, so none is shown. The reason stands in a line above the result area
    // ("caseRefusalLine"); `setChartParts` names the page's widgets that draw its chart (header, plates,
    // 神煞 …), which are hidden then, as is 复制; the question and judgement stay, editable, and 保存
    // updates them. The page calls `showCaseRefusal` at the end of every redraw, after its own parts took
    // their visibility.
    void setChartParts(std::vector<QWidget*> parts);
    void showCaseRefusal(const CaseFields& fields);
    bool caseRefused() const { return refused_; }
    QLabel* caseRefusalLine() const { return refusalLine_; }
    // The page's menu (`openChartMenu`); while a refused case is shown, without the steps and without the
    // entries that need a chart.
    ui::BottomSheet* openMenu(std::optional<ChartMenuSteps> steps, std::vector<ChartMenuEntry> entries);

private:
    void buildWorkbench(QVBoxLayout* col);
    void buildScrolling(QVBoxLayout* col);

    AppContext& ctx_;
    QWidget* page_;
    Options o_;
    QVBoxLayout* column_ = nullptr;
    ui::TitleBar* titleBar_ = nullptr;
    QWidget* band_ = nullptr;
    QWidget* result_ = nullptr;
    QHBoxLayout* resultRow_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* prompt_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* refusalStrip_ = nullptr;  // holds refusalLine_ with the page's margins
    QLabel* refusalLine_ = nullptr;
    std::vector<QPointer<QWidget>> chartParts_;
    QPointer<ui::AppButton> copyButton_;
    QHBoxLayout* notesStrip_ = nullptr;
    bool refused_ = false;
    CaseTextField* question_ = nullptr;
    CaseTextField* judgement_ = nullptr;
    std::string* questionText_ = nullptr;
    std::string* judgementText_ = nullptr;
    bool resultShown_ = false;
};

}  // namespace norvak::chartkit
