#include "bazi_ui/BaZiDetailPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "bazi_ui/BaZiRowView.h"
#include "calendarviews/ChartHeader.h"
#include "cases/BijiController.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/ChartActions.h"
#include "chartkit/ChartMenu.h"
#include "chartkit/PageParts.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::baziui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QString span(const QColor& c, const QString& text, double px) {
    return QStringLiteral("<span style='color:%1;font-size:%2px'>%3</span>").arg(c.name()).arg(px).arg(text.toHtmlEscaped());
}

QWidget* filledBox(const QColor& colour, QWidget* parent) {
    auto* w = new QWidget(parent);
    ui::fillBackground(w, colour);
    return w;
}

}  // namespace

BaZiDetailPage::BaZiDetailPage(AppContext& ctx, BaZiPageArgs args, cases::BijiController* cases,
                               std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), now_(std::move(now)) {
    debugLog("BaZiDetailPage onInit");
    initBaZiPage(s_, args, now_(), ctx_.preferences().readZiShiSetting());
    flow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases,
                                       {.dataType = kBaZiMethodCode,
                                        .caseInfo = [this] { return records::Json(bazi::baZiSubjectToJson(s_.subjectRecord)); },
                                        .question = [this] { return s_.question; },
                                        .judgement = [this] { return s_.judgement; },
                                        .requireSignIn = true,
                                        .created = {},
                                        .showTexts = [this](const std::string& q, const std::string& j) {
                                            s_.question = q;
                                            s_.judgement = j;
                                            frame_->showNotes();
                                        }});

    const AppTheme& t = ctx_.theme();
    const QColor page = ui::themePageColor(t);
    chartkit::ChartPageFrame::Options frame;
    frame.kind = chartkit::ChartPageFrame::Kind::Scrolling;
    frame.navigated = s_.isNavigated;
    frame.title = QStringLiteral("Norvak排盘 八字排盘");
    frame.menu = [this] { openBaZiMenu(); };
    frame.question = {QStringLiteral("所问之事"), 250, 1, 20};
    frame.judgement = {QStringLiteral("断语、分析"), 510, 1, 50};
    frame_ = new chartkit::ChartPageFrame(ctx_, this, frame);
    frame_->bindNotes(&s_.question, &s_.judgement);
    frame_->scroll()->setObjectName(QStringLiteral("detailScroll"));
    auto* body = frame_->result();
    body->setObjectName(QStringLiteral("detailBody"));
    const int margin = ui::px(ctx_, 12);
    // The pillar table stands still while the rest scrolls under it.
    pillarBlock_ = filledBox(page, this);
    pillarBlock_->setObjectName(QStringLiteral("pillarBlock"));
    auto* fixed = new QVBoxLayout(pillarBlock_);
    fixed->setContentsMargins(0, 0, 0, 0);
    fixed->setSpacing(0);
    dateBar_ = new calview::DateRow(ctx_, 0, QString(), t.scheme.primaryContainer, [this] { openBaZiMenu(); }, {},
                                    !s_.isNavigated, pillarBlock_);
    dateBar_->setObjectName(QStringLiteral("dateBar"));
    fixed->addWidget(dateBar_);
    for (BaZiRowView** v : {&titles_, &mainStar_, &pillars_, &hidden_}) {
        *v = new BaZiRowView(ctx_, pillarBlock_);
        fixed->addWidget(*v);
    }
    fixedRow_ = new QHBoxLayout;
    fixedRow_->addWidget(pillarBlock_);
    frame_->column()->insertLayout(frame_->column()->indexOf(frame_->scroll()), fixedRow_);
    connect(frame_->scroll()->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { alignTableWithRows(); });
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(margin, 0, margin, margin);
    bodyCol->setSpacing(ui::px(ctx_, 10));

    detailBlock_ = filledBox(page, body);
    detailBlock_->setObjectName(QStringLiteral("detailBlock"));
    auto* detail = new QVBoxLayout(detailBlock_);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    for (BaZiRowView** v : {&voids_, &stages_, &selfSeats_, &naYin_, &shenSha_}) {
        *v = new BaZiRowView(ctx_, detailBlock_);
        detail->addWidget(*v);
    }
    shenSha_->setOnLabelTap([this] { toggleSingleRowShenShaSetting(); });

    attachBox_ = filledBox(ui::themeCardColor(t), detailBlock_);
    auto* attachRow = new QHBoxLayout(attachBox_);
    attachRow->setContentsMargins(margin, ui::px(ctx_, 8), margin, ui::px(ctx_, 8));
    attachLine_ = new QLabel(attachBox_);
    attachLine_->setObjectName(QStringLiteral("attachLine"));
    attachLine_->setFont(ui::uiFont(ctx_, 14));
    attachLine_->setAlignment(Qt::AlignCenter);
    attachLine_->setStyleSheet(QStringLiteral("color:%1").arg(kBaZiGrey.name()));
    attachRow->addWidget(attachLine_);
    detail->addWidget(attachBox_);

    qiYunBox_ = filledBox(page, detailBlock_);
    auto* qiYunRow = new QHBoxLayout(qiYunBox_);
    qiYunRow->setContentsMargins(margin, ui::px(ctx_, 8), margin, ui::px(ctx_, 8));
    qiYunLine_ = new QLabel(qiYunBox_);
    qiYunLine_->setObjectName(QStringLiteral("qiYunLine"));
    qiYunLine_->setFont(ui::uiFont(ctx_, 13));
    qiYunLine_->setStyleSheet(QStringLiteral("color:%1").arg(kBaZiGrey.name()));
    siMingLine_ = new QLabel(qiYunBox_);
    siMingLine_->setObjectName(QStringLiteral("siMingLine"));
    siMingLine_->setTextFormat(Qt::RichText);
    siMingLine_->setFont(ui::uiFont(ctx_, 14));
    qiYunRow->addWidget(qiYunLine_);
    qiYunRow->addStretch(1);
    qiYunRow->addWidget(siMingLine_);
    detail->addWidget(qiYunBox_);

    problem_ = new QLabel(detailBlock_);
    problem_->setObjectName(QStringLiteral("problemLine"));
    problem_->setWordWrap(true);
    problem_->setFont(ui::uiFont(ctx_, 14));
    problem_->setContentsMargins(margin, ui::px(ctx_, 6), margin, ui::px(ctx_, 6));
    problem_->setStyleSheet(QStringLiteral("color:%1").arg(t.scheme.error.name()));
    detail->addWidget(problem_);

    // The selectors, a little apart from the table and from each other.
    auto gap = [&] { detail->addSpacing(ui::px(ctx_, 6)); };
    gap();
    daYun_ = new BaZiRowView(ctx_, detailBlock_);
    daYun_->setOnCellTap([this](int i) { selectDaYun(i); });
    daYun_->setOnLabelTap([this] { toggleDaYunGridSetting(); });
    detail->addWidget(daYun_);
    gap();
    liuNian_ = new BaZiRowView(ctx_, detailBlock_);
    liuNian_->setOnCellTap([this](int j) { selectLiuNian(j); });
    detail->addWidget(liuNian_);
    yearGrid_ = new BaZiYearGridView(ctx_, detailBlock_);
    yearGrid_->setOnCellTap([this](int j, int i) { selectLiuNianGridCell(j, i); });
    yearGrid_->setOnLabelTap([this] { toggleShowYearSetting(); });
    detail->addWidget(yearGrid_);
    gap();
    liuYue_ = new BaZiRowView(ctx_, detailBlock_);
    liuYue_->setOnCellTap([this](int j) { selectLiuYue(j); });
    detail->addWidget(liuYue_);

    // The days scroll sideways under a label that stays.
    liuRiStrip_ = filledBox(t.scheme.primaryContainer, detailBlock_);
    liuRiStrip_->setObjectName(QStringLiteral("row_流日"));
    auto* strip = new QHBoxLayout(liuRiStrip_);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    liuRiLabel_ = new BaZiRowView(ctx_, liuRiStrip_);
    liuRiScroll_ = new QScrollArea(liuRiStrip_);
    liuRiScroll_->setFrameShape(QFrame::NoFrame);
    liuRiScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    liuRiScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    liuRiScroll_->viewport()->setAutoFillBackground(false);
    ui::setScaledStyleSheet(liuRiScroll_->horizontalScrollBar(), ctx_, [this] {
        return QStringLiteral("QScrollBar:horizontal{height:%1px;background:transparent;margin:0;}"
                              "QScrollBar::handle:horizontal{background:%2;border-radius:%3px;min-width:%4px;}"
                              "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}"
                              "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:transparent;}")
            .arg(ui::px(ctx_, 6))
            .arg(kBaZiGrey.name())
            .arg(ui::px(ctx_, 3))
            .arg(ui::px(ctx_, 40));
    });
    liuRi_ = new BaZiRowView(ctx_);
    liuRi_->setOnCellTap([this](int j) { selectLiuRi(j); });
    liuRiScroll_->setWidget(liuRi_);
    liuRiScroll_->viewport()->installEventFilter(this);
    strip->addWidget(liuRiLabel_, 0, Qt::AlignTop);
    strip->addWidget(liuRiScroll_, 1);
    detail->addWidget(liuRiStrip_);
    liuShi_ = new BaZiRowView(ctx_, detailBlock_);
    liuShi_->setOnCellTap([this](int j) { selectLiuShi(j); });
    detail->addWidget(liuShi_);
    detail->addSpacing(ui::px(ctx_, 10));

    detail->addWidget(frame_->question());
    bodyCol->addWidget(detailBlock_);

    // The judgement and 保存 stay out of the share picture.
    bodyCol->addWidget(frame_->judgement());
    auto* saveB = chartkit::pageButton(ctx_, QStringLiteral("保存"), false, [this] { save(); }, body);
    saveB->setObjectName(QStringLiteral("saveButton"));
    bodyCol->addWidget(saveB);
    bodyCol->addStretch(1);

    // Every part of the table and the rows under it, all but the question that shares their block.
    frame_->setChartParts({pillarBlock_, voids_, stages_, selfSeats_, naYin_, shenSha_, attachBox_, qiYunBox_, problem_,
                           daYun_, liuNian_, yearGrid_, liuYue_, liuRiStrip_, liuShi_});
    ui::dismissKeyboardOnTap(this);
    ui::dismissKeyboardOnTap(body);
    // The rows lay their text out at the sizes of the window they were built for; a new size lays them
    // out again (the day cells are a width of the screen adaptation too).
    ui::onScreenFactorsChanged(this, ctx_, [this] {
        alignTableWithRows();
        refresh();
    });
    alignTableWithRows();
    refresh();
    if (!s_.problem.empty()) ui::showToast(this, q(s_.problem));
    if (s_.caseId != 0) startReopen();
}

ui::TitleBar* BaZiDetailPage::titleBar() const { return frame_->titleBar(); }
chartkit::CaseTextField* BaZiDetailPage::questionField() const { return frame_->question(); }
chartkit::CaseTextField* BaZiDetailPage::judgementField() const { return frame_->judgement(); }
QScrollArea* BaZiDetailPage::scrollArea() const { return frame_->scroll(); }

BaZiRowView* BaZiDetailPage::row(const QString& name) const {
    for (BaZiRowView* v : {titles_, mainStar_, pillars_, hidden_, voids_, stages_, selfSeats_, naYin_, shenSha_, daYun_,
                           liuNian_, liuYue_, liuShi_})
        if (v->objectName() == name) return v;
    if (name == QStringLiteral("row_流日")) return liuRi_;
    return nullptr;
}

void BaZiDetailPage::alignTableWithRows() {
    const int margin = ui::px(ctx_, 12);
    const bool bar = frame_->scroll()->verticalScrollBar()->maximum() > 0;
    fixedRow_->setContentsMargins(margin, margin / 2, margin + (bar ? frame_->scroll()->verticalScrollBar()->sizeHint().width() : 0), 0);
}

int BaZiDetailPage::dayCellWidth() const { return std::max(1, ctx_.screen().wi(30)); }

void BaZiDetailPage::refresh() {
    const AppTheme& t = ctx_.theme();
    const auto& prefs = ctx_.preferences();
    const bool singleRow = prefs.get(settings::isSingleRowShenSha);
    const bool grid = prefs.get(settings::isZhuanHuanDaYunLiuNian);
    const bool showYear = prefs.get(settings::isShowYear);
    const QColor container = t.scheme.primaryContainer;
    const QColor page = ui::themePageColor(t);
    const QColor panel = ui::themePanelColor(t);
    const QColor highlight = ui::themeLineColor(t);
    const auto& c = s_.chart;
    const auto& f = s_.flow;

    const auto line = cal::solarLunarDateLine(s_.chartMoment);
    dateBar_->setDateText(line ? q(*line) : q(cal::formatDate(s_.chartMoment, "yyyy-MM-dd HH:mm")));
    titles_->setModel(buildBaZiColumnTitleRow(t, page, c.daYunViewText, f));
    mainStar_->setModel(buildBaZiMainStarRow(t, container, c.zhuXing, f));
    pillars_->setModel(buildBaZiPillarRow(t, c.baZiInfo, container, f, s_.gender));
    hidden_->setModel(buildBaZiHiddenStemRow(t, page, c.cangGan, f));
    voids_->setModel(buildBaZiVoidRow(t, panel, c.kongWang, f));
    stages_->setModel(buildBaZiStageRow(t, page, c.xingYun, f));
    selfSeats_->setModel(buildBaZiSelfSeatRow(t, panel, c.ziZuo, f));
    naYin_->setModel(buildBaZiNaYinRow(t, page, c.naYin, f));
    shenSha_->setModel(buildBaZiShenShaRow(t, panel, c.shenSha, f, singleRow));

    const auto& a = c.baZiAttachInfo;
    attachLine_->setText(QStringLiteral("胎元:%1   胎息:%2   命宫:%3   身宫:%4").arg(q(a[0]), q(a[1]), q(a[2]), q(a[3])));
    qiYunLine_->setText(q(c.qiYunText));
    const QString siMing = q(c.siMingText);
    const double textPx = ui::px(ctx_, 14);
    siMingLine_->setText(span(kBaZiGrey, QStringLiteral("司令："), textPx) +
                         span(ui::fiveElementColor(siMing).value_or(ui::themeTextColor(t)), siMing, textPx));
    problem_->setText(q(s_.problem));
    problem_->setVisible(!s_.problem.empty());

    daYun_->setModel(buildDaYunSelectorRow(t, c.daYunList, container, highlight));
    liuNian_->setVisible(!grid);
    yearGrid_->setVisible(grid);
    if (grid) yearGrid_->setModel(buildLiuNianGrid(t, c.daYunList, s_.liuNianGrid, container, highlight, showYear));
    else liuNian_->setModel(buildLiuNianSelectorRow(t, c.liuNianList ? *c.liuNianList : bazi::YearList{}, container, highlight));
    liuYue_->setModel(buildLiuYueSelectorRow(t, c.liuYueList, container, highlight));

    // The hidden rows are kept up to date too, so they show at once when a choice uncovers them.
    liuRiStrip_->setVisible(f.showLiuRiRow);
    RowModel days = buildLiuRiSelectorRow(t, c.liuRiList, container, highlight, dayCellWidth(), ui::px(ctx_, 70));
    RowModel label = days;
    label.cells.clear();
    label.name = QStringLiteral("row_流日label");
    days.label.clear();
    liuRiLabel_->setModel(label);
    liuRiLabel_->setFixedWidth(liuRiLabel_->labelWidth());
    liuRi_->setModel(days);
    liuRiScroll_->setFixedHeight(liuRi_->height() + liuRiScroll_->horizontalScrollBar()->sizeHint().height());
    liuShi_->setVisible(f.showLiuShiRow);
    liuShi_->setModel(buildLiuShiSelectorRow(t, c.liuShiList, container, highlight));

    frame_->showNotes();
    frame_->showCaseRefusal(s_);
}

void BaZiDetailPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The day cells are a width of the screen adaptation, which follows the window.
    if (liuRi_->model().cellWidth != dayCellWidth()) refresh();
}

bool BaZiDetailPage::eventFilter(QObject* o, QEvent* e) {
    // The wheel turns the day strip sideways, as it has nothing to scroll down.
    if (o == liuRiScroll_->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        const QPoint d = w->angleDelta();
        if (d.y() != 0 && d.x() == 0) {
            QScrollBar* bar = liuRiScroll_->horizontalScrollBar();
            bar->setValue(bar->value() - d.y() * dayCellWidth() / 120);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------------------
// Selections and settings

void BaZiDetailPage::afterSelection(bool changed) {
    ui::dismissKeyboard(this);
    if (changed) refresh();
}

void BaZiDetailPage::selectDaYun(int i) { afterSelection(baziui::selectDaYun(s_, i)); }
void BaZiDetailPage::selectLiuNian(int j) { afterSelection(baziui::selectLiuNian(s_, j)); }
void BaZiDetailPage::selectLiuNianGridCell(int j, int i) { afterSelection(baziui::selectLiuNianGridCell(s_, j, i)); }
void BaZiDetailPage::selectLiuYue(int j) { afterSelection(baziui::selectLiuYue(s_, j)); }
void BaZiDetailPage::selectLiuRi(int j) { afterSelection(baziui::selectLiuRi(s_, j)); }
void BaZiDetailPage::selectLiuShi(int j) { afterSelection(baziui::selectLiuShi(s_, j)); }

void BaZiDetailPage::toggleShowYearSetting() {
    auto& prefs = ctx_.preferences();
    prefs.set(settings::isShowYear, !prefs.get(settings::isShowYear));
    refresh();
}

void BaZiDetailPage::toggleDaYunGridSetting() {
    auto& prefs = ctx_.preferences();
    prefs.set(settings::isZhuanHuanDaYunLiuNian, !prefs.get(settings::isZhuanHuanDaYunLiuNian));
    refresh();
}

void BaZiDetailPage::toggleSingleRowShenShaSetting() {
    auto& prefs = ctx_.preferences();
    prefs.set(settings::isSingleRowShenSha, !prefs.get(settings::isSingleRowShenSha));
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Menu

ui::BottomSheet* BaZiDetailPage::openBaZiMenu() {
    if (menu_) return menu_;
    QPointer<BaZiDetailPage> self(this);
    // No entry closes the menu: the steps redraw the chart behind it, the calendar and the share sheet
    // open above it.
    menu_ = frame_->openMenu(
        chartkit::ChartMenuSteps{[self] { if (self) self->stepBaZiBack(); },
                                 [self] { if (self) self->restoreBaZiMoment(); },
                                 [self] { if (self) self->stepBaZiForward(); }},
        {{.label = QStringLiteral("日历"), .objectName = QStringLiteral("calendarEntry"),
          .run = [self] { if (self) ui::showCalendarSheet(self, self->ctx_); }, .needsChart = false},
         {QStringLiteral("分享"), QStringLiteral("shareEntry"), [self] { if (self) self->shareBaZiChart(); }}});
    return menu_;
}

void BaZiDetailPage::afterRecast(const std::optional<std::string>& problem) {
    if (problem) ui::showToast(this, q(*problem));
    refresh();
}

void BaZiDetailPage::stepBaZiBack() { afterRecast(stepBaZiTime(s_, -kBaZiStepSeconds)); }
void BaZiDetailPage::stepBaZiForward() { afterRecast(stepBaZiTime(s_, kBaZiStepSeconds)); }
void BaZiDetailPage::restoreBaZiMoment() { afterRecast(baziui::restoreBaZiMoment(s_)); }

ui::BottomSheet* BaZiDetailPage::shareBaZiChart() {
    // The pillar table over the scrolling part down to the question; the judgement stays out.
    return chartkit::shareChartWidget(this, ctx_, pillarBlock_, QStringLiteral("八字排盘"), detailBlock_, !s_.isNavigated);
}

// ---------------------------------------------------------------------------------------------------------
// Save and reopen

void BaZiDetailPage::save() {
    ui::dismissKeyboard(this);
    flow_->save();
}

bool BaZiDetailPage::saveInFlight() const { return flow_->inFlight(); }

void BaZiDetailPage::startReopen() {
    QPointer<BaZiDetailPage> self(this);
    flow_->reopen([self](const records::CaseRecord& c) { return self ? applyReopenedBaZiCase(self->s_, c) : std::nullopt; },
                  [self] {
                      if (self) self->refresh();
                  });
}

}  // namespace norvak::baziui
