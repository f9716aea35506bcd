#include "jinkoujue_ui/JinKouJueDetailPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "calendarviews/ChartHeader.h"
#include "cases/BijiController.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/ChartActions.h"
#include "chartkit/ChartMenu.h"
#include "jinkoujue/copy_text.h"
#include "jinkoujue_ui/PalaceViews.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::jinkouui {

namespace {

const QColor kLabelGrey{0x7A, 0x7E, 0x83};
const QColor kShaGrey{0xAF, 0xAE, 0xB1};

QString q(const std::string& s) { return QString::fromStdString(s); }
QString branchQ(int i) { return q(std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))])); }

// The pillar list as the calendar's record (a cast by given pillars fills only its first twenty items).
cal::ChartDateInfo dateInfoOf(const liuren::PillarList& list) {
    cal::ChartDateInfo info{};
    for (std::size_t i = 0; i < list.size() && i < info.size(); ++i) info[i] = list[i];
    return info;
}

QString span(const QColor& c, const QString& text) {
    return QStringLiteral("<span style='color:%1'>%2</span>").arg(c.name(), text.toHtmlEscaped());
}

ui::AppButton* pillButton(AppContext& ctx, const QString& text, std::function<void()> run) {
    const AppTheme& t = ctx.theme();
    auto* b = ui::AppButton::withText(text, ui::uiFont(ctx, 16, QFont::Medium), t.scheme.primary, std::move(run));
    b->setOutline(t.scheme.primary, 1, ui::px(ctx, 22));
    b->setFixedHeight(ui::px(ctx, 44));
    return b;
}

}  // namespace

JinKouJueDetailPage::JinKouJueDetailPage(AppContext& ctx, JinKouJuePageArgs args, cases::BijiController* cases,
                                         std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), now_(std::move(now)) {
    const auto& prefs = ctx_.preferences();
    JinKouJuePageSettings settings;
    settings.chart = chartSettings();
    settings.isSingle = prefs.get(settings::isSingle);
    settings.isSiZhiRC = prefs.get(settings::isSiZhiRC);
    initJinKouJuePage(s_, args, now_(), settings);
    flow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases,
                                       {.dataType = jkj::kJinKouJueMethodCode,
                                        .caseInfo = [this] { return records::Json(s_.chart.chart.caseRecord.toJson()); },
                                        .question = [this] { return s_.question; },
                                        .judgement = [this] { return s_.judgement; },
                                        .requireSignIn = true,
                                        .created = {},
                                        .showTexts = [this](const std::string& q, const std::string& j) {
                                            s_.question = q;
                                            s_.judgement = j;
                                            frame_->showNotes();
                                        },
                                        .toastMs = 1000});

    const AppTheme& t = ctx_.theme();
    chartkit::ChartPageFrame::Options frame;
    frame.kind = chartkit::ChartPageFrame::Kind::Scrolling;
    frame.navigated = s_.isNavigated;
    frame.title = QStringLiteral("Norvak排盘 金口诀排盘");
    frame.menu = [this] { openActionSheet(); };
    frame.question = {QStringLiteral("所问之事"), 250, 1, 20};
    frame.judgement = {QStringLiteral("断语、分析"), 510, 1, 50};
    frame_ = new chartkit::ChartPageFrame(ctx_, this, frame);
    frame_->bindNotes(&s_.question, &s_.judgement);
    const int m = ui::px(ctx_, 16);
    auto* row = new QHBoxLayout(frame_->result());
    row->setContentsMargins(m, m, m, m);
    row->setSpacing(m);

    // Left: the palace view, sized to the window's height.
    leftColumn_ = new QWidget(frame_->result());
    auto* left = new QVBoxLayout(leftColumn_);
    left->setContentsMargins(0, 0, 0, 0);
    grid_ = new JinKouJuePalaceGrid(ctx_, [this](int cell) { onPalaceCellTap(cell); }, [this] { onCentreBoxTap(); },
                                    leftColumn_);
    single_ = new FourPositionBlock(ctx_, [this] { onSingleBlockTap(); }, leftColumn_);
    left->addWidget(grid_);
    left->addWidget(single_);
    left->addStretch(1);
    row->addWidget(leftColumn_, 0, Qt::AlignTop);

    // Right: the header card, the 神煞 rows and the question (all in the share picture), then the
    // judgement and 保存.
    auto* rightColumn = new QWidget(frame_->result());
    auto* right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(m);
    rightTop_ = new QWidget(rightColumn);
    auto* top = new QVBoxLayout(rightTop_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(ui::px(ctx_, 12));
    headerCard_ = new calview::RoundedPanel(t.scheme.primaryContainer, ui::px(ctx_, 10), rightTop_);
    headerCard_->setObjectName(QStringLiteral("headerCard"));
    headerColumn_ = new QVBoxLayout(headerCard_);
    headerColumn_->setContentsMargins(ui::px(ctx_, 6), ui::px(ctx_, 6), ui::px(ctx_, 6), ui::px(ctx_, 10));
    headerColumn_->setSpacing(ui::px(ctx_, 6));
    top->addWidget(headerCard_);

    shenShaPanel_ = new calview::RoundedPanel(t.scheme.primaryContainer, ui::px(ctx_, 10), rightTop_);
    shenShaPanel_->setObjectName(QStringLiteral("shenShaPanel"));
    auto* sha = new QGridLayout(shenShaPanel_);
    sha->setContentsMargins(ui::px(ctx_, 14), ui::px(ctx_, 10), ui::px(ctx_, 14), ui::px(ctx_, 10));
    sha->setHorizontalSpacing(ui::px(ctx_, 12));
    sha->setVerticalSpacing(ui::px(ctx_, 6));
    sha->setColumnStretch(1, 1);
    int r = 0;
    for (const char* label : {"人煞", "贵煞", "将煞", "地煞", "三动", "五动"}) {
        auto* l = new QLabel(QString::fromUtf8(label), shenShaPanel_);
        l->setFont(ui::uiFont(ctx_, 15, QFont::Medium));
        l->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(t).name()));
        auto* v = new QLabel(shenShaPanel_);
        v->setFont(ui::uiFont(ctx_, 15));
        v->setWordWrap(true);
        v->setStyleSheet(QStringLiteral("color:%1").arg(kShaGrey.name()));
        sha->addWidget(l, r, 0, Qt::AlignTop);
        sha->addWidget(v, r, 1);
        shenShaRows_.emplace_back(l, v);
        ++r;
    }
    top->addWidget(shenShaPanel_);
    frame_->setChartParts({leftColumn_, headerCard_, shenShaPanel_});

    top->addWidget(frame_->question());
    right->addWidget(rightTop_);

    right->addWidget(frame_->judgement());
    auto* saveRow = new QHBoxLayout;
    auto* saveB = pillButton(ctx_, QStringLiteral("保存"), [this] { save(); });
    saveB->setObjectName(QStringLiteral("saveButton"));
    saveB->setFixedWidth(ui::px(ctx_, 180));
    saveRow->addStretch(1);
    saveRow->addWidget(saveB);
    saveRow->addStretch(1);
    right->addLayout(saveRow);
    right->addStretch(1);
    row->addWidget(rightColumn, 1);

    ui::dismissKeyboardOnTap(frame_->result());
    refresh();
    layoutPalaceView();
    // The palace views are sized from the page, not by the shell's rescaling.
    ui::onScreenFactorsChanged(this, ctx_, [this] { layoutPalaceView(); });
    if (s_.caseId != 0) startReopen();
}

QWidget* JinKouJueDetailPage::titleBar() const { return frame_->titleBar(); }
QWidget* JinKouJueDetailPage::chartArea() const { return frame_->result(); }

QPlainTextEdit* JinKouJueDetailPage::questionField() const { return frame_->question()->editor(); }
QPlainTextEdit* JinKouJueDetailPage::judgementField() const { return frame_->judgement()->editor(); }

jkj::JinKouJueSettings JinKouJueDetailPage::chartSettings() const {
    const auto& prefs = ctx_.preferences();
    return {prefs.readZiShiSetting(), int(prefs.get(settings::isJkjthValue))};
}

void JinKouJueDetailPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutPalaceView();
}

void JinKouJueDetailPage::layoutPalaceView() {
    // The grid is as tall as the page allows, so it stands whole beside the header and fields, and never
    // wider than a little more than half the page.
    const int m = ui::px(ctx_, 16);
    const int barHeight = frame_->titleBar() ? frame_->titleBar()->height() : 0;
    const int h = std::max(0, height() - barHeight) - 2 * m;
    const int w = width() - 3 * m;
    const int side = std::max(ui::px(ctx_, 300), std::min(h + 12, int(w * 0.56)));
    grid_->setViewWidth(side);
    single_->setViewWidth(side);
    leftColumn_->setFixedWidth(side);
}

void JinKouJueDetailPage::refresh() {
    const auto& c = s_.chart.chart;
    const bool ordinary = ctx_.preferences().get(settings::ordinaryZiTi);
    grid_->setChart(c.palaces, c.selectedPalace, c.selectedCell, ordinary);
    single_->setPalace(c.selectedPalace, ordinary);
    grid_->setVisible(!s_.isSingle);
    single_->setVisible(s_.isSingle);
    rebuildHeaderCard();

    const std::vector<std::string>* lists[6] = {&c.renSha, &c.guiSha, &c.jiangSha, &c.diSha, &c.sanDong, &c.wuDong};
    for (std::size_t i = 0; i < 6; ++i) {
        QStringList names;
        for (const auto& n : *lists[i]) names << q(n);
        shenShaRows_[i].second->setText(names.join(QStringLiteral("  ")));
        shenShaRows_[i].first->setVisible(!names.isEmpty());
        shenShaRows_[i].second->setVisible(!names.isEmpty());
    }
    frame_->showNotes();
    frame_->showCaseRefusal(s_);
}

void JinKouJueDetailPage::rebuildHeaderCard() {
    const AppTheme& t = ctx_.theme();
    const auto& c = s_.chart.chart;
    const QColor primary = t.scheme.primary;
    const QColor container = t.scheme.primaryContainer;
    const QColor text = ui::themeTextColor(t);
    // The card's parts are drawn afresh from the chart on every refresh.
    while (QLayoutItem* item = headerColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    dateRow_ = nullptr;
    header_ = nullptr;
    nianMingBox_ = nullptr;

    const auto& prefs = ctx_.preferences();
    cal::ChartDateInfo info = dateInfoOf(c.baziList);
    if (c.castType != jkj::kCastByGanZhi) {
        // The calendar's own pillars of the moment, also for a cast by a reported number.
        if (auto real = cal::buildChartDateInfo(c.castDate, prefs.readZiShiSetting())) info = *real;
        auto line = cal::solarLunarDateLine(c.castDate);
        auto* row = new calview::DateRow(ctx_, ui::px(ctx_, 8), line ? q(*line) : QString(), container,
                                         [this] { openActionSheet(); }, {}, !s_.isNavigated, headerCard_);
        row->setObjectName(QStringLiteral("dateRow"));
        dateRow_ = row;
        headerColumn_->addWidget(row);
    }

    auto* trailing = new QWidget;
    auto* lines = new QVBoxLayout(trailing);
    lines->setContentsMargins(ui::px(ctx_, 12), 0, ui::px(ctx_, 6), 0);
    lines->setSpacing(ui::px(ctx_, 6));
    auto* voidLine = new QLabel(span(kLabelGrey, QStringLiteral("四大空亡")) + QStringLiteral("&nbsp;&nbsp;") +
                                    span(primary, q(c.fourGreatVoidPhase)),
                                trailing);
    auto* castLine = new QLabel(span(kLabelGrey, q(c.castTypeLabel)) + QStringLiteral("&nbsp;&nbsp;") +
                                    span(kLabelGrey, QStringLiteral("月将")) + QStringLiteral("&nbsp;&nbsp;") +
                                    span(primary, branchQ(s_.chart.inputs.monthWillIdx)),
                                trailing);
    for (QLabel* l : {voidLine, castLine}) {
        l->setObjectName(l == voidLine ? QStringLiteral("voidLine") : QStringLiteral("castLine"));
        l->setTextFormat(Qt::RichText);
        l->setFont(ui::uiFont(ctx_, 15));
    }
    lines->addStretch(1);
    lines->addWidget(voidLine);
    lines->addWidget(castLine);
    lines->addStretch(1);
    header_ = new calview::ChartHeader(ctx_, info, container, s_.isSiZhiRC, primary, trailing,
                                       [this] { toggleFourPillarStyle(); }, headerCard_);
    headerColumn_->addWidget(header_);

    const std::vector<std::string>* rows[2] = {&c.nianMingRow1, &c.nianMingRow2};
    QStringList shown;
    for (int i = 0; i < 2; ++i) {
        const auto& r = *rows[i];
        if (r.size() < 4 || r[0].empty()) continue;
        shown << span(text, i == 0 ? QStringLiteral("年命一") : QStringLiteral("年命二")) + QStringLiteral("&nbsp;") +
                     span(text, q(r[0])) + QStringLiteral("&nbsp;") + span(primary, q(r[1] + r[2])) +
                     QStringLiteral("&nbsp;&nbsp;") + span(text, QStringLiteral("行年")) + QStringLiteral("&nbsp;") +
                     span(primary, q(r[3]));
    }
    if (!shown.isEmpty()) {
        auto* box = new QLabel(shown.join(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;")), headerCard_);
        box->setObjectName(QStringLiteral("nianMingBox"));
        box->setTextFormat(Qt::RichText);
        box->setFont(ui::uiFont(ctx_, 15));
        box->setContentsMargins(ui::px(ctx_, 12), ui::px(ctx_, 6), ui::px(ctx_, 12), ui::px(ctx_, 6));
        ui::setScaledStyleSheet(box, ctx_, [this, fill = ui::themeLineColor(t)] {
            return QStringLiteral("QLabel#nianMingBox{background:%1;border-radius:%2px;}")
                .arg(fill.name())
                .arg(ui::px(ctx_, 8));
        });
        nianMingBox_ = box;
        auto* boxRow = new QHBoxLayout;
        boxRow->setContentsMargins(ui::px(ctx_, 8), 0, ui::px(ctx_, 8), 0);
        boxRow->addWidget(box);
        boxRow->addStretch(1);
        headerColumn_->addLayout(boxRow);
    }
    addProblemLine();
}

void JinKouJueDetailPage::addProblemLine() {
    if (s_.problem.empty()) return;
    auto* problem = new QLabel(q(s_.problem), headerCard_);
    problem->setObjectName(QStringLiteral("problemLine"));
    problem->setWordWrap(true);
    problem->setFont(ui::uiFont(ctx_, 14));
    problem->setContentsMargins(ui::px(ctx_, 12), 0, ui::px(ctx_, 12), 0);
    problem->setStyleSheet(QStringLiteral("color:%1").arg(ctx_.theme().scheme.error.name()));
    headerColumn_->addWidget(problem);
}

QString JinKouJueDetailPage::headerText() const {
    QStringList out;
    if (auto* row = qobject_cast<calview::DateRow*>(dateRow_)) out << row->dateLabel()->text();
    if (!header_) return out.join(QLatin1Char('\n'));
    QStringList pillars;
    for (int i = 0; i < 4; ++i) pillars << header_->pillarTexts(i).join(QString());
    out << pillars.join(QLatin1Char(' '));
    for (const char* name : {"voidLine", "castLine"}) {
        auto* l = header_->findChild<QLabel*>(QString::fromLatin1(name));
        out << QTextDocumentFragment::fromHtml(l->text()).toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    }
    if (auto* box = qobject_cast<QLabel*>(nianMingBox_))
        out << QTextDocumentFragment::fromHtml(box->text()).toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    return out.join(QLatin1Char('\n'));
}

QString JinKouJueDetailPage::shenShaText() const {
    QStringList out;
    for (const auto& [label, value] : shenShaRows_)
        if (!value->isHidden()) out << label->text() + QLatin1Char(' ') + value->text();
    return out.join(QLatin1Char('\n'));
}

QRegion JinKouJueDetailPage::chartPart() const {
    QWidget* view = s_.isSingle ? static_cast<QWidget*>(single_) : static_cast<QWidget*>(grid_);
    QRegion part(QRect(view->mapTo(frame_->result(), QPoint(0, 0)), view->size()));
    part += QRect(rightTop_->mapTo(frame_->result(), QPoint(0, 0)), rightTop_->size());
    return part;
}

// ---------------------------------------------------------------------------------------------------------
// Taps and switches

void JinKouJueDetailPage::onPalaceCellTap(int cell) {
    ui::dismissKeyboard(this);
    if (tapPalaceCell(s_, cell)) refresh();
}

void JinKouJueDetailPage::onCentreBoxTap() {
    ui::dismissKeyboard(this);
    setSinglePalaceView(!s_.isSingle);
}

void JinKouJueDetailPage::onSingleBlockTap() {
    ui::dismissKeyboard(this);
    setSinglePalaceView(!s_.isSingle);
}

void JinKouJueDetailPage::setSinglePalaceView(bool single) {
    s_.isSingle = single;
    ctx_.preferences().set(settings::isSingle, single);
    refresh();
}

void JinKouJueDetailPage::toggleFourPillarStyle() {
    if (!jinkouui::toggleFourPillarStyle(s_)) return;
    ctx_.preferences().set(settings::isSiZhiRC, s_.isSiZhiRC);
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// The action sheet

ui::BottomSheet* JinKouJueDetailPage::openActionSheet() {
    if (actionSheet_) return actionSheet_;
    QPointer<JinKouJueDetailPage> self(this);
    // A chart of given pillars has no moment to step.
    std::optional<chartkit::ChartMenuSteps> steps;
    if (s_.chart.chart.castType == jkj::kCastByTime)
        steps = chartkit::ChartMenuSteps{[self] { if (self) self->shiftTimeBack(); },
                                         [self] { if (self) self->restoreTime(); },
                                         [self] { if (self) self->shiftTimeForward(); }};
    // The view entry names the view it switches to.
    actionSheet_ = frame_->openMenu(
        steps,
        {{.label = QStringLiteral("日历"), .objectName = QStringLiteral("calendarEntry"),
          .run = [self] { if (self) ui::showCalendarSheet(self, self->ctx_); }, .needsChart = false},
         {QStringLiteral("复制"), QStringLiteral("copyEntry"), [self] { if (self) self->copyText(); }, true},
         {QStringLiteral("分享"), QStringLiteral("shareEntry"), [self] { if (self) self->shareChart(); }},
         {s_.isSingle ? QStringLiteral("多宫") : QStringLiteral("单宫"), QStringLiteral("viewEntry"),
          [self] { if (self) self->setSinglePalaceView(!self->s_.isSingle); }, true}});
    return actionSheet_;
}

void JinKouJueDetailPage::shiftTimeForward() {
    if (auto why = shiftTime(s_, kTimeShiftSeconds, chartSettings())) toast(q(*why));
    refresh();
}

void JinKouJueDetailPage::shiftTimeBack() {
    if (auto why = shiftTime(s_, -kTimeShiftSeconds, chartSettings())) toast(q(*why));
    refresh();
}

void JinKouJueDetailPage::restoreTime() {
    if (auto why = jinkouui::restoreTime(s_, chartSettings())) toast(q(*why));
    refresh();
}

void JinKouJueDetailPage::copyText() {
    if (s_.caseRefused()) return toast(q(s_.caseRefusal));
    auto text = jkj::jinKouJueCopyText(s_.chart, s_.question);
    if (!text) {
        toast(q(text.error()));
        return;
    }
    chartkit::copyChartText(this, *text);
}

ui::BottomSheet* JinKouJueDetailPage::shareChart() {
    // The picture shows the chart (palace view, header, 神煞, question), not the judgement beside it.
    if (s_.caseRefused()) {
        toast(q(s_.caseRefusal));
        return nullptr;
    }
    return chartkit::shareChartPart(this, ctx_, frame_->result(), chartPart(), QStringLiteral("金口诀排盘"), !s_.isNavigated);
}

// ---------------------------------------------------------------------------------------------------------
// Save and reopen

void JinKouJueDetailPage::save() { flow_->save(); }

bool JinKouJueDetailPage::saveInFlight() const { return flow_->inFlight(); }

void JinKouJueDetailPage::startReopen() {
    QPointer<JinKouJueDetailPage> self(this);
    flow_->reopen(
        [self](const records::CaseRecord& c) {
            return self ? applyReopenedCase(self->s_, c, self->chartSettings()) : std::nullopt;
        },
        [self] {
            if (self) self->refresh();
        });
}

void JinKouJueDetailPage::toast(const QString& text) { ui::showToast(this, text); }

}  // namespace norvak::jinkouui
