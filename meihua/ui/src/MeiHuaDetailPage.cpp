#include "meihua_ui/MeiHuaDetailPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calendarviews/ChartHeader.h"
#include "calendarviews/TwelveStageTablePage.h"
#include "cases/BijiController.h"
#include "cases/TagsController.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/ChartActions.h"
#include "chartkit/ChartMenu.h"
#include "chartkit/PageParts.h"
#include "liuyao/chart_builder.h"
#include "liuyao_ui/HexagramViews.h"
#include "meihua_ui/HexagramBand.h"
#include "meihua_ui/HexagramTextViews.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::meihuaui {

namespace {

const QColor kCaptionGrey{0x9E, 0x9E, 0x9E};

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* textLabel(AppContext& ctx, const QString& text, double points, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui::uiFont(ctx, points));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

}  // namespace

MeiHuaDetailPage::MeiHuaDetailPage(AppContext& ctx, MeiHuaPageArgs args, cases::BijiController* cases,
                                   std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), now_(std::move(now)) {
    debugLog("MeihuaLogic onInit");
    const auto& prefs = ctx_.preferences();
    MeiHuaPageSettings settings;
    settings.isColor = prefs.get(settings::isColor);
    settings.isZhbcz = prefs.get(settings::isZhbcz);
    settings.isCanGua = prefs.get(settings::isCanGua);
    settings.isGwView = prefs.get(settings::isGwView);
    settings.isShowLiuYao = prefs.get(settings::isShowLiuYao);
    settings.isShowCeGui = prefs.get(settings::isShowCeGui);
    settings.isSiZhiRC = prefs.get(settings::isSiZhiRC);
    initMeiHuaPage(s_, args, now_(), settings, castOptions());
    // The page registers the shared tag list and starts it afresh; it shows no tags itself.
    cases::sharedTagsController(ctx_).defaultTagGroups();
    flow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases,
                                       {.dataType = kMeiHuaMethodCode,
                                        .caseInfo = [this] { return records::Json(s_.chart.caseRecord.toJson()); },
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
    chartkit::ChartPageFrame::Options frame;
    frame.kind = chartkit::ChartPageFrame::Kind::Scrolling;
    frame.navigated = s_.isNavigated;
    frame.title = QStringLiteral("Norvak排盘 梅花排盘");
    frame.menu = [this] { openMenu(); };
    frame.question = {QStringLiteral("所问之事"), kQuestionMaxLength, 1, 10};
    frame.judgement = {QStringLiteral("断语、分析"), kJudgementMaxLength, 1, 25};
    frame_ = new chartkit::ChartPageFrame(ctx_, this, frame);
    frame_->bindNotes(&s_.question, &s_.judgement);
    const int m = ui::px(ctx_, 16);
    auto* row = new QHBoxLayout(frame_->result());
    row->setContentsMargins(m, ui::px(ctx_, 8), m, m);
    row->setSpacing(m);

    // Left: the chart, then the classic texts of the hexagram chosen.
    auto* left = new QWidget(frame_->result());
    leftColumn_ = new QVBoxLayout(left);
    leftColumn_->setContentsMargins(0, 0, 0, 0);
    leftColumn_->setSpacing(ui::px(ctx_, 8));
    headerCard_ = new calview::RoundedPanel(t.scheme.primaryContainer, ui::px(ctx_, 10), left);
    headerCard_->setObjectName(QStringLiteral("headerCard"));
    headerColumn_ = new QVBoxLayout(headerCard_);
    headerColumn_->setContentsMargins(ui::px(ctx_, 6), ui::px(ctx_, 6), ui::px(ctx_, 6), ui::px(ctx_, 12));
    headerColumn_->setSpacing(ui::px(ctx_, 6));
    leftColumn_->addWidget(headerCard_);
    band_ = new HexagramHeadings(ctx_, left);
    leftColumn_->addWidget(band_);
    liuYaoCard_ = new calview::RoundedPanel(t.scheme.primaryContainer, ui::px(ctx_, 10), left);
    liuYaoCard_->setObjectName(QStringLiteral("liuYaoCard"));
    auto* liuYaoBox = new QVBoxLayout(liuYaoCard_);
    liuYaoBox->setContentsMargins(ui::px(ctx_, 10), ui::px(ctx_, 10), ui::px(ctx_, 10), ui::px(ctx_, 10));
    leftColumn_->addWidget(liuYaoCard_);
    leftColumn_->addStretch(1);
    row->addWidget(left, 3);
    frame_->setChartParts({left});

    // Right: the question (in the share picture), the judgement and 保存.
    auto* right = new QWidget(frame_->result());
    auto* rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(0, 0, 0, 0);
    rightCol->setSpacing(ui::px(ctx_, 8));
    frame_->question()->setMinimumHeight(ui::px(ctx_, 50));
    rightCol->addWidget(frame_->question());
    frame_->judgement()->setMinimumHeight(ui::px(ctx_, 50));
    rightCol->addWidget(frame_->judgement());
    rightCol->addSpacing(ui::px(ctx_, 22));
    auto* saveB = chartkit::pageButton(ctx_, QStringLiteral("保存"), false, [this] { save(); }, right);
    saveB->setObjectName(QStringLiteral("saveButton"));
    rightCol->addWidget(saveB);
    rightCol->addStretch(1);
    row->addWidget(right, 2);

    ui::dismissKeyboardOnTap(frame_->result());
    refresh();
    // What the page rebuilds from the state (header card, columns, inline texts) takes the new sizes.
    ui::onScreenFactorsChanged(this, ctx_, [this] { refresh(); });
    if (s_.caseId != 0) startReopen();
}

ui::TitleBar* MeiHuaDetailPage::titleBar() const { return frame_->titleBar(); }
chartkit::CaseTextField* MeiHuaDetailPage::questionField() const { return frame_->question(); }
chartkit::CaseTextField* MeiHuaDetailPage::judgementField() const { return frame_->judgement(); }
QWidget* MeiHuaDetailPage::chartArea() const { return frame_->result(); }

meihua::MeiHuaCastOptions MeiHuaDetailPage::castOptions() {
    const auto& prefs = ctx_.preferences();
    meihua::MeiHuaCastOptions o;
    o.isQkhqb = prefs.get(settings::isQkhqb);
    o.isZiShi = prefs.readZiShiSetting();
    o.writeIsCanGua = [this](bool v) { ctx_.preferences().set(settings::isCanGua, v); };
    return o;
}

void MeiHuaDetailPage::storeSwitches() {
    auto& prefs = ctx_.preferences();
    prefs.set(settings::isColor, s_.showColor);
    prefs.set(settings::isGwView, s_.showPalace);
    prefs.set(settings::isZhbcz, s_.showCuoZong);
    prefs.set(settings::isCanGua, s_.chart.showCanGua);
    prefs.set(settings::isShowLiuYao, s_.showLiuYao);
    prefs.set(settings::isShowCeGui, s_.showCeGui);
    prefs.set(settings::isSiZhiRC, s_.siZhiRC);
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void MeiHuaDetailPage::refresh() {
    const AppTheme& t = ctx_.theme();
    const auto& prefs = ctx_.preferences();
    rebuildHeaderCard();

    HexagramHeadings::Options o;
    o.showPalace = s_.showPalace;
    o.showColor = s_.showColor;
    o.ordinaryFont = prefs.get(settings::ordinaryZiTi);
    o.lineColour = liuyaoui::themeTextColour(t);
    o.textColour = ui::themeTextColor(t);
    o.background = t.scheme.primaryContainer;
    QPointer<MeiHuaDetailPage> self(this);
    band_->setColumns(shownMeiHuaColumns(s_), o, [self](MeiHuaColumn c) {
        if (self) self->tapColumn(c);
    });

    const bool liuYaoShown = s_.showLiuYao && s_.chart.liuYaoChart.has_value();
    if (liuYaoShown) {
        const auto& chart = *s_.chart.liuYaoChart;
        if (!liuYao_) {
            liuYao_ = buildMeiHuaLiuYaoBlock(ctx_, chart, liuyaoui::themeTextColour(t), t.scheme.primary, liuYaoCard_);
            liuYaoCard_->layout()->addWidget(liuYao_);
        } else {
            liuYao_->setRows(chart.zhuGuaArrText, chart.bianYaoArrText,
                             {liuyaoui::themeTextColour(t), true, t.scheme.primary, {}});
        }
    }
    liuYaoCard_->setVisible(liuYaoShown);

    // The inline texts follow the setting at each redraw.
    if (info_) {
        leftColumn_->removeWidget(info_);
        info_->hide();
        info_->deleteLater();
        info_ = nullptr;
    }
    if (readIsYcDirectView(prefs)) {
        info_ = new HexagramInfoPanel(ctx_, s_.chart.infoHexagramCode, s_.chart.infoMovingLines, frame_->result());
        leftColumn_->insertWidget(leftColumn_->count() - 1, info_);
    }

    frame_->showNotes();
    frame_->showCaseRefusal(s_);
}

void MeiHuaDetailPage::rebuildHeaderCard() {
    const AppTheme& t = ctx_.theme();
    const QColor container = t.scheme.primaryContainer;
    const QColor text = ui::themeTextColor(t);
    // The card's parts are drawn afresh from the state on every refresh.
    while (QLayoutItem* item = headerColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    pills_.clear();
    ceGuiRow_ = nullptr;
    problem_ = nullptr;

    const cal::DateTime& moment = s_.chart.castDate;
    const auto line = cal::solarLunarDateLine(moment);
    QPointer<MeiHuaDetailPage> self(this);
    dateRow_ = new calview::DateRow(ctx_, ui::px(ctx_, 8), line ? q(*line) : QString(), container, [self] {
        if (self) self->openMenu();
    }, {}, !s_.isNavigated, headerCard_);
    dateRow_->setObjectName(QStringLiteral("dateRow"));
    if (auto* side = dateRow_->sideButton()) side->setObjectName(QStringLiteral("menuPill"));
    headerColumn_->addWidget(dateRow_);

    cal::ChartDateInfo info{};
    if (auto real = cal::buildChartDateInfo(moment, ctx_.preferences().readZiShiSetting())) info = *real;
    modeCaption_ = textLabel(ctx_, q(meiHuaModeCaption(s_)), 16, kCaptionGrey, nullptr);
    modeCaption_->setObjectName(QStringLiteral("modeCaption"));
    modeCaption_->setContentsMargins(ui::px(ctx_, 12), 0, ui::px(ctx_, 6), 0);
    header_ = new calview::ChartHeader(ctx_, info, container, s_.siZhiRC, t.scheme.primary, modeCaption_, [self] {
        if (self) self->togglePillarStyle();
    }, headerCard_);
    headerColumn_->addWidget(header_);

    if (s_.showCeGui) {
        auto* box = new QWidget(headerCard_);
        box->setObjectName(QStringLiteral("ceGuiRow"));
        auto* r = new QHBoxLayout(box);
        r->setContentsMargins(ui::px(ctx_, 12), 0, ui::px(ctx_, 12), 0);
        r->setSpacing(0);
        const auto& e = s_.chart.ceGuiEntry;
        auto value = [&](const QString& v, double width, const char* name) {
            auto* l = textLabel(ctx_, v, 16, t.scheme.primary, box);
            l->setObjectName(QString::fromLatin1(name));
            l->setFixedWidth(ui::px(ctx_, width));
            l->setAlignment(Qt::AlignCenter);
            return l;
        };
        r->addWidget(textLabel(ctx_, QStringLiteral("策数"), 16, text, box));
        r->addWidget(value(e ? QString::number(e->c) : QStringLiteral("--"), 56, "ceValue"));
        r->addSpacing(ui::px(ctx_, 6));
        r->addWidget(textLabel(ctx_, QStringLiteral("轨数"), 16, text, box));
        r->addWidget(value(e ? QString::number(e->g) : QStringLiteral("--"), 60, "guiValue"));
        r->addStretch(1);
        ceGuiRow_ = box;
        headerColumn_->addWidget(box);
    }

    // The switch pills: on in the primary colour, off in grey; "长生" opens a sheet and is never on.
    auto* pills = new QHBoxLayout;
    pills->setContentsMargins(ui::px(ctx_, 12), ui::px(ctx_, 4), ui::px(ctx_, 12), 0);
    pills->setSpacing(ui::px(ctx_, 6));
    auto pill = [&](const QString& label, bool on, std::function<void()> run) {
        const QColor c = on ? t.scheme.primary : ui::kGrey;
        auto* b = ui::AppButton::withText(label, ui::uiFont(ctx_, 12, QFont::Light), c, std::move(run), headerCard_);
        QColor fill = c;
        fill.setAlphaF(0.3);
        b->setFill(fill, ui::px(ctx_, 12));
        b->setFixedHeight(ui::px(ctx_, 20));
        b->setMinimumWidth(ui::px(ctx_, 46));
        b->setObjectName(QStringLiteral("pill_") + label);
        pills_.push_back(b);
        pills->addWidget(b);
    };
    pill(QStringLiteral("颜色"), s_.showColor, [self] { if (self) self->toggleColor(); });
    pill(QStringLiteral("错综"), s_.showCuoZong, [self] { if (self) self->toggleCuoZong(); });
    pill(QStringLiteral("参卦"), s_.chart.showCanGua, [self] { if (self) self->toggleCanGua(); });
    pill(QStringLiteral("宫位"), s_.showPalace, [self] { if (self) self->togglePalace(); });
    pill(QStringLiteral("长生"), false, [self] { if (self) self->openTwelveStages(); });
    pills->addStretch(1);
    headerColumn_->addLayout(pills);

    if (!s_.problem.empty()) {
        problem_ = textLabel(ctx_, q(s_.problem), 14, t.scheme.error, headerCard_);
        problem_->setObjectName(QStringLiteral("problemLine"));
        problem_->setWordWrap(true);
        problem_->setContentsMargins(ui::px(ctx_, 12), 0, ui::px(ctx_, 12), 0);
        headerColumn_->addWidget(problem_);
    }
}

ui::AppButton* MeiHuaDetailPage::switchPill(const QString& label) const {
    for (auto* b : pills_)
        if (b->objectName() == QStringLiteral("pill_") + label) return b;
    return nullptr;
}

QString MeiHuaDetailPage::modeCaptionText() const { return modeCaption_ ? modeCaption_->text() : QString(); }

QString MeiHuaDetailPage::ceGuiText() const {
    if (!ceGuiRow_) return {};
    auto* c = ceGuiRow_->findChild<QLabel*>(QStringLiteral("ceValue"));
    auto* g = ceGuiRow_->findChild<QLabel*>(QStringLiteral("guiValue"));
    return QStringLiteral("策数 %1 轨数 %2").arg(c->text(), g->text());
}

QString MeiHuaDetailPage::problemText() const { return problem_ ? problem_->text() : QString(); }

QRegion MeiHuaDetailPage::chartPart() const {
    // The chart from the header card down to the last part of it shown, with the gaps between; and the
    // question. The judgement and the inline texts stay out of the picture.
    QWidget* last = liuYaoCard_->isVisible() ? static_cast<QWidget*>(liuYaoCard_) : static_cast<QWidget*>(band_);
    const QPoint top = headerCard_->mapTo(frame_->result(), QPoint(0, 0));
    const QPoint bottom = last->mapTo(frame_->result(), QPoint(last->width(), last->height()));
    QRegion part(QRect(top, bottom));
    part += QRect(frame_->question()->mapTo(frame_->result(), QPoint(0, 0)), frame_->question()->size());
    return part;
}

// ---------------------------------------------------------------------------------------------------------
// Switches, columns, sheets

void MeiHuaDetailPage::toggleColor() {
    s_.showColor = !s_.showColor;
    ctx_.preferences().set(settings::isColor, s_.showColor);
    refresh();
}

void MeiHuaDetailPage::togglePalace() {
    s_.showPalace = !s_.showPalace;
    ctx_.preferences().set(settings::isGwView, s_.showPalace);
    refresh();
}

void MeiHuaDetailPage::toggleCuoZong() {
    meihuaui::toggleCuoZong(s_, readIsYcDirectView(ctx_.preferences()));
    storeSwitches();
    ui::dismissKeyboard(this);
    refresh();
}

void MeiHuaDetailPage::toggleCanGua() {
    if (auto why = meihuaui::toggleCanGua(s_, readIsYcDirectView(ctx_.preferences()))) {
        toast(q(*why));
        return;
    }
    storeSwitches();
    ui::dismissKeyboard(this);
    refresh();
}

void MeiHuaDetailPage::togglePillarStyle() {
    s_.siZhiRC = !s_.siZhiRC;
    ctx_.preferences().set(settings::isSiZhiRC, s_.siZhiRC);
    refresh();
}

ui::BottomSheet* MeiHuaDetailPage::openTwelveStages() {
    const auto info = cal::buildChartDateInfo(s_.chart.castDate, ctx_.preferences().readZiShiSetting());
    const QString dayStem = info ? q((*info)[cal::kDayStem]) : QString();
    auto* content = new calview::TwelveStageTablePage(ctx_, dayStem);
    ui::BottomSheet::Options o;
    o.topRadius = ui::px(ctx_, 10);
    auto* sheet = new ui::BottomSheet(this, content, o);
    QPointer<MeiHuaDetailPage> self(this);
    connect(sheet, &ui::Overlay::closed, this, [self] {
        if (self) ui::dismissKeyboard(self);
    });
    return sheet;
}

ui::BottomSheet* MeiHuaDetailPage::tapColumn(MeiHuaColumn column) {
    const bool direct = readIsYcDirectView(ctx_.preferences());
    const std::string code = tapMeiHuaColumn(s_, column, direct);
    if (direct) {
        refresh();
        return nullptr;
    }
    QPointer<MeiHuaDetailPage> self(this);
    return showHexagramTextSheet(this, ctx_, code, s_.chart.movingLines, [self] {
        if (self) ui::dismissKeyboard(self);
    });
}

// ---------------------------------------------------------------------------------------------------------
// The menu

ui::BottomSheet* MeiHuaDetailPage::openMenu() {
    if (menu_) return menu_;
    QPointer<MeiHuaDetailPage> self(this);
    auto run = [self](void (MeiHuaDetailPage::*step)()) {
        return [self, step] {
            if (self) (self.data()->*step)();
        };
    };
    std::optional<chartkit::ChartMenuSteps> steps;
    if (s_.chart.castType == meihua::kCastByTime)
        steps = chartkit::ChartMenuSteps{run(&MeiHuaDetailPage::shiftTimeBack), run(&MeiHuaDetailPage::restoreTime),
                                         run(&MeiHuaDetailPage::shiftTimeForward)};
    menu_ = frame_->openMenu(
        steps,
        {{.label = QStringLiteral("日历"), .objectName = QStringLiteral("calendarEntry"),
          .run = [self] {
              if (self) ui::showCalendarSheet(self, self->ctx_);
          },
          .needsChart = false},
         {QStringLiteral("复制"), QStringLiteral("copyEntry"), run(&MeiHuaDetailPage::copyText), true},
         {QStringLiteral("分享"), QStringLiteral("shareEntry"), [self] {
              if (self) self->shareChart();
          }},
         {QStringLiteral("六爻"), QStringLiteral("liuYaoEntry"), run(&MeiHuaDetailPage::toggleLiuYao)},
         {QStringLiteral("策轨数"), QStringLiteral("ceGuiEntry"), run(&MeiHuaDetailPage::toggleCeGui)}});
    return menu_;
}

void MeiHuaDetailPage::shiftTimeForward() {
    if (auto why = shiftMeiHuaTime(s_, kTimeShiftSeconds, castOptions())) toast(q(*why));
    refresh();
}

void MeiHuaDetailPage::shiftTimeBack() {
    if (auto why = shiftMeiHuaTime(s_, -kTimeShiftSeconds, castOptions())) toast(q(*why));
    refresh();
}

void MeiHuaDetailPage::restoreTime() {
    if (auto why = restoreMeiHuaTime(s_, castOptions())) toast(q(*why));
    refresh();
}

void MeiHuaDetailPage::toggleLiuYao() {
    s_.showLiuYao = !s_.showLiuYao;
    ctx_.preferences().set(settings::isShowLiuYao, s_.showLiuYao);
    refresh();
}

void MeiHuaDetailPage::toggleCeGui() {
    s_.showCeGui = !s_.showCeGui;
    ctx_.preferences().set(settings::isShowCeGui, s_.showCeGui);
    refresh();
}

void MeiHuaDetailPage::copyText() {
    chartkit::copyChartText(this, meiHuaCopyText(s_, ctx_.preferences().readZiShiSetting()));
}

ui::BottomSheet* MeiHuaDetailPage::shareChart() {
    return chartkit::shareChartPart(this, ctx_, frame_->result(), chartPart(), QStringLiteral("梅花排盘"), !s_.isNavigated);
}

// ---------------------------------------------------------------------------------------------------------
// Save and reopen

void MeiHuaDetailPage::save() { flow_->save(); }

bool MeiHuaDetailPage::saveInFlight() const { return flow_->inFlight(); }

void MeiHuaDetailPage::startReopen() {
    QPointer<MeiHuaDetailPage> self(this);
    flow_->reopen(
        [self](const records::CaseRecord& c) {
            return self ? applyReopenedCase(self->s_, c, self->castOptions()) : std::nullopt;
        },
        [self] {
            if (self) self->refresh();
        });
}

void MeiHuaDetailPage::toast(const QString& text) { ui::showToast(this, text); }

}  // namespace norvak::meihuaui
