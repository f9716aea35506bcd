#include "jinkoujue_ui/JinKouJueInputPanel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "calendarui/GanZhiPickerSheet.h"
#include "chartkit/CastRules.h"
#include "chartkit/FormWidgets.h"
#include "jinkoujue_ui/JinKouJuePageState.h"
#include "jinkoujue_ui/JinKouJueTabState.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::jinkouui {

using chartkit::FormRow;

namespace {

QString branchQ(int i) {
    return QString::fromStdString(std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))]));
}

}  // namespace

// The form's own widgets of one tab page; the shared rows keep theirs.
struct JinKouJueInputPanel::PageWidgets {
    QLabel* diFen = nullptr;
    std::vector<ui::RadioRow*> helpmanModeRadios;
};

JinKouJueInputPanel::JinKouJueInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now,
                                         QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSubmit_(std::move(onSubmit)), now_(std::move(now)) {
    die_ = [] { return int(QRandomGenerator::global()->bounded(0, 12)); };
    initJinKouJueInputPanel();
    pageWidgets_.resize(3);
    // The form stands a little below the top, as on the other module pages.
    tabs_ = new chartkit::TabbedForm(ctx_, this,
                                     {.tabs = {QStringLiteral("时间"), QStringLiteral("干支"), QStringLiteral("报数")},
                                      .buildPage = [this](int tab) { return buildPage(tab); },
                                      .state = &JinKouJueTabState::of(ctx_),
                                      .tabIndex = &f_.tabIndex,
                                      .onTabChanged = [this] { refresh(); },
                                      .topMargin = 40});
    ui::dismissKeyboardOnTap(this);
    refresh();
}

JinKouJueInputPanel::~JinKouJueInputPanel() = default;

QWidget* JinKouJueInputPanel::buildPage(int tab) {
    PageWidgets& w = pageWidgets_[std::size_t(tab)];
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage%1").arg(tab));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    if (tab == 0) time_->addRows(col, page);
    else if (tab == 1) ganZhi_->addRow(col, page);
    else number_->addRow(col, page);

    monthGeneral_->addRow(col, page);
    w.diFen = new QLabel(page);
    w.diFen->setFont(ui::uiFont(ctx_, 16));
    w.diFen->setTextFormat(Qt::RichText);
    auto* die = new chartkit::DieButton(ctx_, [this] { rollDiFen(); }, page);
    col->addWidget(new FormRow(ctx_, QStringLiteral("地分"), w.diFen, die, [this] { pickDiFen(); }, page));
    nianMing_->addRows(col, page);

    auto* radios = new QWidget(page);
    auto* row = new QHBoxLayout(radios);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::px(ctx_, 20));
    const std::pair<int, const char*> modes[] = {{3, "自动选贵人"}, {1, "昼贵"}, {2, "夜贵"}};
    for (const auto& [value, label] : modes) {
        ui::RadioRow::Options o;
        o.value = value;
        o.groupValue = f_.helpmanMode;
        o.label = QString::fromUtf8(label);
        o.onChanged = [this](int v) { setHelpmanMode(v); };
        auto* r = new ui::RadioRow(ctx_, o, radios);
        w.helpmanModeRadios.push_back(r);
        row->addWidget(r);
    }
    row->addStretch(1);
    col->addWidget(new FormRow(ctx_, QStringLiteral("贵人"), radios, nullptr, {}, page));

    col->addSpacing(ui::px(ctx_, 40));
    col->addLayout(chartkit::castButtonRow(ctx_, page, [this] { resetJinKouJueInput(); },
                                           [this] { submitJinKouJueInput(); }));
    col->addStretch(1);
    return page;
}

// ---------------------------------------------------------------------------------------------------------
// Start and 地分

void JinKouJueInputPanel::initJinKouJueInputPanel() {
    const cal::DateTime opened = now_();
    time_ = new chartkit::CastTimeRows(ctx_, this, f_, opened);
    ganZhi_ = new chartkit::GanZhiRow(ctx_, this, f_);
    // "isJkjhjValue": 0 by the last 节, 1 by the last 中气, 2 by the sun's transit; another value keeps it.
    monthGeneral_ = new chartkit::MonthGeneralRow(ctx_, this, f_, time_, [this] {
        return int(ctx_.preferences().get(settings::isJkjhjValue));
    });
    // The reported number is never shown; the 地分 row has the die.
    number_ = new chartkit::NumberEntry(ctx_, this, f_, {.showNumber = false, .withDie = false});
    nianMing_ = new chartkit::NianMingRows(ctx_, this, f_);
    // A stored choice is outside input: one the engine has no meaning for reads as absent.
    const auto stored = ctx_.preferences().prefsGetInt(settings::guirenFunType.key);
    f_.helpmanMode = stored && *stored >= 1 && *stored <= 3 ? int(*stored) : int(settings::guirenFunType.fallback);
    ganZhi_->startAt(f_.castDateTime);
    monthGeneral_->startAt(f_.castDateTime);
    takeDiFenOfPillars();
    // A reported number gives the 地分 too.
    connect(number_, &chartkit::NumberEntry::numberTaken, this, [this](qint64 n) {
        f_.dfIndex = chartkit::numberToBranchIndex(n);
        ui::showToast(this, QStringLiteral("地分：") + branchQ(f_.dfIndex));
    });
    connect(time_, &chartkit::CastTimeRows::changed, this, [this] { refresh(); });
    connect(ganZhi_, &chartkit::GanZhiRow::changed, this, [this] { refresh(); });
    connect(monthGeneral_, &chartkit::MonthGeneralRow::changed, this, [this] { refresh(); });
    connect(number_, &chartkit::NumberEntry::changed, this, [this] { refresh(); });
    connect(nianMing_, &chartkit::NianMingRows::changed, this, [this] { refresh(); });
}

void JinKouJueInputPanel::takeDiFenOfPillars() { f_.dfIndex = f_.pillars[7]; }

void JinKouJueInputPanel::pickDiFen() {
    // The sheet opens at the branch last confirmed in it, not at the one a number or the die gave.
    showGanZhiSheet(this, new BranchSheet(ctx_, f_.dfPickerIndex, [self = QPointer<JinKouJueInputPanel>(this)](int b) {
                        if (self) self->onDiFenConfirmed(b);
                    }));
}

void JinKouJueInputPanel::onDiFenConfirmed(int branch) {
    if (branch < 0 || branch > 11) return;
    f_.dfPickerIndex = branch;
    f_.dfIndex = branch;
    refresh();
}

void JinKouJueInputPanel::rollDiFen() {
    f_.dfIndex = std::clamp(die_ ? die_() : 0, 0, 11);
    debugLog("地分随机-click:" + std::to_string(f_.dfIndex));
    refresh();
}

void JinKouJueInputPanel::setHelpmanMode(int value) {
    if (value < 1 || value > 3) return;
    f_.helpmanMode = value;
    ctx_.preferences().set(settings::guirenFunType, value);
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// 排盘 and 重置

records::Json JinKouJueInputPanel::buildJinKouJueCastRequest() const {
    jkj::JinKouJueCastRequest r;
    r.dateTime = f_.castDateTime;
    r.canShu.sc = f_.sc;
    r.canShu.dry = f_.dry;
    r.canShu.monthWillIdx = f_.monthWillIdx;
    r.canShu.helpmanMode = f_.helpmanMode;
    r.canShu.helpmanType = f_.helpmanType;
    r.canShu.shehai = f_.shehai;
    // A 年命 goes with the cast only while its box is ticked.
    r.canShu.guazhu1 = f_.isSelectedNm1 ? f_.guazhu1 : std::vector<int>{};
    r.canShu.guazhu2 = f_.isSelectedNm2 ? f_.guazhu2 : std::vector<int>{};
    r.isSelectedNm1 = f_.isSelectedNm1;
    r.isSelectedNm2 = f_.isSelectedNm2;
    r.selectedIndexes = f_.pillars;
    r.dfIndex = f_.dfIndex;
    r.flag = 1;
    r.type = f_.tabIndex + 1;
    return jinKouJueCastRequestJson(r);
}

void JinKouJueInputPanel::submitJinKouJueInput() {
    if (!chartkit::signedInOrPrompt(this, ctx_)) return;
    time_->takeCastMoment();
    if (f_.tabIndex == 1) f_.dry = std::vector<int>(f_.pillars.begin(), f_.pillars.end());
    debugLog("----排盘----" + std::to_string(f_.tabIndex));
    const records::Json request = buildJinKouJueCastRequest();
    if (onSubmit_) onSubmit_(request);
}

void JinKouJueInputPanel::resetJinKouJueInput() {
    debugLog("----重置----");
    const cal::DateTime now = now_();
    time_->resetTo(now);
    ganZhi_->startAt(f_.castDateTime);
    monthGeneral_->startAt(f_.castDateTime);
    takeDiFenOfPillars();
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Tabs

void JinKouJueInputPanel::selectJinKouJueTab(int tab) { tabs_->select(tab); }

// ---------------------------------------------------------------------------------------------------------
// Drawing

void JinKouJueInputPanel::refresh() {
    time_->refresh();
    ganZhi_->refresh();
    number_->refresh();
    nianMing_->refresh();
    monthGeneral_->refresh();
    const QColor text = ui::themeTextColor(ctx_.theme());
    for (auto& w : pageWidgets_) {
        if (w.diFen) w.diFen->setText(chartkit::branchHtml(f_.dfIndex, text));
        for (auto* r : w.helpmanModeRadios) r->setGroupValue(f_.helpmanMode);
    }
}

QString JinKouJueInputPanel::rowText(const QString& label) const {
    return chartkit::formRowText(pages()->widget(f_.tabIndex), label);
}

}  // namespace norvak::jinkouui
