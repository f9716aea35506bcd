/*
 * Collects the input for a 六壬 cast on three tabs (a moment, chosen pillars, a number) and turns it
 * into a JSON request for the submit callback. One form state, f_, is shared by the row helpers,
 * the tab control and the option radios, and refresh() brings rows and radios back in line with it
 * after a change. Construction has a fixed order: rows and stored options first, then the widget
 * slots of the tabs, then the tab control whose page builder uses both.
 */
#include "liuren_ui/LiuRenInputPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "calendar/ganzhi.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "chartkit/FormWidgets.h"
#include "liuren_ui/LiuRenTabState.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::liurenui {

using chartkit::FormRow;

// ---------------------------------------------------------------------------------------------------------
// The form's own widgets of one tab page; the shared rows keep theirs.

struct LiuRenInputPanel::PageWidgets {
    // Gathered while a page is built, so that refresh() can move the selection on pages other than
    // the one tapped. The lists of a page not yet built are empty.
    std::vector<ui::RadioRow*> shehaiRadios, helpmanTypeRadios, helpmanModeRadios;
};

LiuRenInputPanel::LiuRenInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now,
                                   QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSubmit_(std::move(onSubmit)), now_(std::move(now)) {
    // Must run before tabs_ is created: buildPage calls into the rows made here and takes each
    // radio's first selection from the options loaded here.
    initLiuRenInputPanel();
    // Sized before any page is built, because buildPage indexes it by tab and holds a reference to
    // the slot while filling it.
    pageWidgets_.resize(3);
    // The tab control works on f_.tabIndex through a pointer. The request's type and the page used
    // by rowText() come from the same field, so the three agree on the current tab.
    tabs_ = new chartkit::TabbedForm(ctx_, this,
                                     {.tabs = {QStringLiteral("时间"), QStringLiteral("干支"), QStringLiteral("报数")},
                                      .buildPage = [this](int tab) { return buildPage(tab); },
                                      .state = &LiuRenTabState::of(ctx_),
                                      .tabIndex = &f_.tabIndex,
                                      .onTabChanged = [this] { refresh(); }});
    ui::dismissKeyboardOnTap(this);
    refresh();
}

// Defined here because PageWidgets is complete only in this source file, and destroying the
// elements of pageWidgets_ needs the complete type.
LiuRenInputPanel::~LiuRenInputPanel() = default;

// Builds one tab's page from top to bottom. Only the first row differs between tabs; the 月将, 年命,
// option and button rows are repeated on each page, while the chosen values sit once in f_.
QWidget* LiuRenInputPanel::buildPage(int tab) {
    PageWidgets& w = pageWidgets_[std::size_t(tab)];
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage%1").arg(tab));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto radioRow = [&](int value, int group, const QString& label, std::function<void(int)> run) {
        ui::RadioRow::Options o;
        o.value = value;
        o.groupValue = group;
        o.label = label;
        o.onChanged = std::move(run);
        return new ui::RadioRow(ctx_, o, page);
    };
    auto divider = [&] { col->addWidget(new ui::ListDivider(ctx_, std::nullopt, page)); };

    if (tab == 0) time_->addRows(col, page);
    else if (tab == 1) ganZhi_->addRow(col, page);
    else number_->addRow(col, page);

    monthGeneral_->addRow(col, page);
    nianMing_->addRows(col, page);

    // Lays out one labelled row of radios and files each of them in group_radios. The reference
    // captures are used only while buildPage runs; the callback kept by a radio outlives that, so
    // it copies run and tab instead.
    auto radioLine = [&](const QString& label, std::vector<std::pair<int, QString>> items, int group,
                         std::vector<ui::RadioRow*>& group_radios, std::function<void(int)> run) {
        auto* box = new QWidget(page);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ui::px(ctx_, 20));
        for (auto& [value, text] : items) {
            // Every radio of every tab logs its choice before the shared state changes.
            auto* r = radioRow(value, group, text, [run, tab](int v) {
                debugLog("====CustomRadio====" + std::to_string(v) + " tab " + std::to_string(tab));
                run(v);
            });
            group_radios.push_back(r);
            row->addWidget(r);
        }
        row->addStretch(1);
        col->addWidget(new FormRow(ctx_, label, box, nullptr, {}, page));
    };
    radioLine(QStringLiteral("涉害"), {{1, QStringLiteral("涉害深度法")}, {2, QStringLiteral("直取孟仲季")}}, f_.shehai,
              w.shehaiRadios, [this](int v) { setLiuRenShehai(v); });
    radioLine(QStringLiteral("贵人"), {{1, QStringLiteral("甲戊庚牛羊")}, {2, QStringLiteral("甲羊戊庚牛")}},
              f_.helpmanType, w.helpmanTypeRadios, [this](int v) { setLiuRenHelpmanType(v); });
    divider();
    radioLine(QStringLiteral("取法"),
              {{3, QStringLiteral("自动选贵人")}, {1, QStringLiteral("昼贵")}, {2, QStringLiteral("夜贵")}},
              f_.helpmanMode, w.helpmanModeRadios, [this](int v) { setLiuRenHelpmanMode(v); });

    col->addSpacing(ui::px(ctx_, 40));
    col->addLayout(chartkit::castButtonRow(ctx_, page, [this] { resetLiuRenInputPanel(); }, [this] { submitLiuRenInput(); }));
    col->addStretch(1);
    return page;
}

// ---------------------------------------------------------------------------------------------------------
// Start and month general

void LiuRenInputPanel::initLiuRenInputPanel() {
    const cal::DateTime opened = now_();
    // The shared rows: the clock and true-solar moments (the stored place's correction for the opening
    // moment's own date), the pillars and the 月将 of the opening moment, the number, the 年命.
    time_ = new chartkit::CastTimeRows(ctx_, this, f_, opened);
    ganZhi_ = new chartkit::GanZhiRow(ctx_, this, f_);
    // Takes time_, so it has to be created after it. The rule is passed as a callback that reads
    // the preferences when called, not as a value fixed at construction.
    monthGeneral_ = new chartkit::MonthGeneralRow(ctx_, this, f_, time_, [this] { return liuRenMonthGeneralRule(); });
    number_ = new chartkit::NumberEntry(ctx_, this, f_);
    nianMing_ = new chartkit::NianMingRows(ctx_, this, f_);
    const auto& prefs = ctx_.preferences();
    // Stored options are outside input: a value the engine has no meaning for reads as absent.
    const auto stored = [&](const settings::IntKey& key, std::initializer_list<int> allowed) {
        // With {1, 2} allowed, a stored 2 is kept, while a stored 7 or a missing entry gives the
        // key's fallback.
        const auto v = prefs.prefsGetInt(key.key);
        for (int a : allowed)
            if (v && *v == a) return a;
        return int(key.fallback);
    };
    f_.shehai = stored(settings::shehaiType, {1, 2});
    f_.helpmanType = stored(settings::guirenType, {1, 2});
    f_.helpmanMode = stored(settings::guirenFunType, {1, 2, 3});
    // Both rows start from f_.castDateTime and not from opened, because that field is also the
    // moment the request sends.
    ganZhi_->startAt(f_.castDateTime);
    monthGeneral_->startAt(f_.castDateTime);
    // Connected once all five rows exist, since refresh() calls each of them. A change in one row
    // redraws the others too, as they work on the same f_.
    connect(time_, &chartkit::CastTimeRows::changed, this, [this] { refresh(); });
    connect(ganZhi_, &chartkit::GanZhiRow::changed, this, [this] { refresh(); });
    connect(monthGeneral_, &chartkit::MonthGeneralRow::changed, this, [this] { refresh(); });
    connect(number_, &chartkit::NumberEntry::changed, this, [this] { refresh(); });
    connect(nianMing_, &chartkit::NianMingRows::changed, this, [this] { refresh(); });
}

int LiuRenInputPanel::liuRenMonthGeneralRule() const {
    return int(ctx_.preferences().get(settings::isLiuRenhjValue));
}

// ---------------------------------------------------------------------------------------------------------
// 排盘 and 重置

records::Json LiuRenInputPanel::buildLiuRenCastRequest() const {
    // One text serves both dateTime and canShu's dateStr, so the two cannot differ within a
    // request.
    const std::string moment = cal::formatDate(f_.castDateTime, "yyyy-MM-dd HH:mm:ss");
    const auto& p = f_.pillars;
    records::Json dry = records::Json::array();
    for (int x : f_.dry) dry.push_back(x);
    records::Json canShu = records::Json::object();
    canShu["sc"] = f_.sc;
    canShu["dry"] = std::move(dry);
    canShu["dateStr"] = moment;
    canShu["monthWillIdx"] = f_.monthWillIdx;
    canShu["helpmanMode"] = f_.helpmanMode;
    canShu["helpmanType"] = f_.helpmanType;
    canShu["shehai"] = f_.shehai;
    canShu["guazhu1"] = nianMing_->sentList(1);
    canShu["guazhu2"] = nianMing_->sentList(2);
    canShu["isSelectedNm1"] = f_.isSelectedNm1;
    canShu["isSelectedNm2"] = f_.isSelectedNm2;
    // p holds eight indexes as stem and branch pairs for year, month, day and hour. The day is
    // p[4] and p[5], so 甲辰 is sent as 0 and 4. castFromRequest reads five of these keys and leaves
    // out the stems of year, month and hour.
    canShu["selectedYearTianGanIndex"] = p[0];
    canShu["selectedYearDiZhiIndex"] = p[1];
    canShu["selectedMonthTianGanIndex"] = p[2];
    canShu["selectedMonthDiZhiIndex"] = p[3];
    canShu["selectedDayTianGanIndex"] = p[4];
    canShu["selectedDayDiZhiIndex"] = p[5];
    canShu["selectedTimeTianGanIndex"] = p[6];
    canShu["selectedTimeDiZhiIndex"] = p[7];
    records::Json request = records::Json::object();
    request["dateTime"] = moment;
    request["canShu"] = std::move(canShu);
    request["flag"] = 1;
    // Tabs count from 0 and types from 1: the pillar tab, 1, goes out as type 2 and the number
    // tab, 2, as type 3. castFromRequest branches on these values.
    request["type"] = f_.tabIndex + 1;
    return request;
}

// Sends nothing unless signedInOrPrompt returns true. takeCastMoment has to come before the
// request is built, because the request formats f_.castDateTime.
void LiuRenInputPanel::submitLiuRenInput() {
    if (!chartkit::signedInOrPrompt(this, ctx_)) return;
    time_->takeCastMoment();
    // On the pillar tab the dry list is replaced by all eight pillar indexes; the other tabs send
    // what f_.dry already holds.
    if (f_.tabIndex == 1) f_.dry = std::vector<int>(f_.pillars.begin(), f_.pillars.end());
    debugLog("----排盘----" + std::to_string(f_.tabIndex));
    const records::Json request = buildLiuRenCastRequest();
    if (onSubmit_) onSubmit_(request);
}

void LiuRenInputPanel::resetLiuRenInputPanel() {
    debugLog("----重置----");
    const cal::DateTime now = now_();
    // Goes first, because the two rows below restart from f_.castDateTime and not from now. The
    // option setters are not called here, so 涉害, 贵人 and 取法 are not written to the preferences
    // again.
    time_->resetTo(now);
    ganZhi_->startAt(f_.castDateTime);
    monthGeneral_->startAt(f_.castDateTime);
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Tabs

void LiuRenInputPanel::selectLiuRenTab(int tab) {
    // Logs the wanted tab and then the current one, so it has to come before select() to show the
    // tab being left.
    debugLog("当前选中 " + std::to_string(tab) + " " + std::to_string(f_.tabIndex));
    tabs_->select(tab);
}

// ---------------------------------------------------------------------------------------------------------
// Options

void LiuRenInputPanel::setLiuRenShehai(int value) {
    // The same range that is accepted when the stored option is loaded; another value changes
    // neither the form nor the preferences. The closing refresh() carries the choice to the radios
    // on the other pages.
    if (value != 1 && value != 2) return;
    f_.shehai = value;
    ctx_.preferences().set(settings::shehaiType, value);
    refresh();
}

void LiuRenInputPanel::setLiuRenHelpmanType(int value) {
    if (value != 1 && value != 2) return;
    f_.helpmanType = value;
    ctx_.preferences().set(settings::guirenType, value);
    refresh();
}

void LiuRenInputPanel::setLiuRenHelpmanMode(int value) {
    if (value < 1 || value > 3) return;
    f_.helpmanMode = value;
    ctx_.preferences().set(settings::guirenFunType, value);
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void LiuRenInputPanel::refresh() {
    time_->refresh();
    ganZhi_->refresh();
    number_->refresh();
    nianMing_->refresh();
    monthGeneral_->refresh();
    // Each page has its own copies of the radios, so the slots of all tabs are walked and not just
    // the current one.
    for (auto& w : pageWidgets_) {
        for (auto* r : w.shehaiRadios) r->setGroupValue(f_.shehai);
        for (auto* r : w.helpmanTypeRadios) r->setGroupValue(f_.helpmanType);
        for (auto* r : w.helpmanModeRadios) r->setGroupValue(f_.helpmanMode);
    }
}

QString LiuRenInputPanel::rowText(const QString& label) const {
    // The pages repeat rows with the same labels, so the search is limited to the page of the
    // current tab.
    return chartkit::formRowText(pages()->widget(f_.tabIndex), label);
}

}  // namespace norvak::liurenui
