/*
 * Drives a six-tab casting form and turns its contents into a cast request, handed to a callback
 * as JSON. One form state, f_, stands behind the tabs: an edit goes through a setter that changes
 * f_ and calls refresh(), which writes the state back into the widgets. buildPage makes the pages
 * and records in pageWidgets_ the widgets refresh() has to reach. Casting copies f_ into an engine
 * input and either submits the resulting request or shows the engine's error as a toast. The two
 * method choices are also written to the preferences, from which the constructor reads them back.
 */
#include "meihua_ui/MeiHuaInputPanel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <liuyao/hexagram_codes.h>

#include "chartkit/FormWidgets.h"
#include "liuyao_ui/HexagramViews.h"
#include "meihua_ui/MeiHuaPageState.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::meihuaui {

using chartkit::FormRow;

namespace {

// fromStdString reads the bytes as UTF-8, so the Chinese engine texts and captions reach the
// labels intact.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Ten digits reach 9,999,999,999, beyond a 32-bit int; f_ keeps the numbers as digit text.
// readMeiHuaCastRequest has the same bound as kMaxReported, so the two limits have to change
// together.
constexpr int kNumberDigits = 10;

// A stored method is outside input: anything but 0 or 1 reads as 0.
int storedMethod(const AppPreferences& prefs, const settings::IntKey& key) {
    // A preference never stored takes the same way out: v is empty, the test fails and the method
    // is 0, which is 方法一.
    const auto v = prefs.prefsGetInt(key.key);
    return v && *v == 1 ? 1 : 0;
}

}  // namespace

// The form's own widgets of one tab page; the shared rows keep theirs.
struct MeiHuaInputPanel::PageWidgets {
    // Slot i holds the field for number i + 1. The two-number tab leaves slot 2 null, and tabs
    // without numbers leave all three null.
    std::array<QLineEdit*, 3> numbers{};
    chartkit::TickBox* addHour = nullptr;
    // Filled in the order of the method values and left empty on tabs that offer no method.
    std::vector<ui::RadioRow*> methodRadios;
    // Index 0 is the top line and index 5 the bottom one, the same order as f_.lines and
    // f_.movingFlags.
    std::array<liuyaoui::LineToggleRow*, 6> lineRows{};
    QLabel* caption = nullptr;
};

// The order of the body matters: time_ and the six slots of pageWidgets_ must exist before tabs_
// can ask buildPage for a page, because buildPage uses both. The clock function has to be
// callable, since it is called untested here, on reset and on casting; an empty onSubmit is
// tolerated.
MeiHuaInputPanel::MeiHuaInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now,
                                   QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSubmit_(std::move(onSubmit)), now_(std::move(now)),
      draw_(meihua::systemUniformDraw()) {
    // The clock and true-solar moments of the opening moment (the stored place's corrections for its own
    // date) and the methods as stored.
    time_ = new chartkit::CastTimeRows(ctx_, this, f_, now_());
    const auto& prefs = ctx_.preferences();
    f_.hourMinuteMethod = storedMethod(prefs, settings::shiFenMethodRadioVal);
    f_.threeNumberMethod = storedMethod(prefs, settings::threeNumMethodRadioVal);
    connect(time_, &chartkit::CastTimeRows::changed, this, [this] { refresh(); });
    // One slot for each tab, sized before any page is built, because buildPage indexes the vector
    // without a bounds check.
    pageWidgets_.resize(6);
    // The tab chosen last survives as long as the shared tab state does.
    f_.tabIndex = std::clamp(MeiHuaTabState::of(ctx_).tabIndex(), 0, kTabRandom);
    // The titles have to stand in the order of the kTab constants, because buildPage compares the
    // tab number it receives with them. The form gets the address of f_.tabIndex, the value that
    // resetMeiHuaInput and rowText take as the open tab.
    tabs_ = new chartkit::TabbedForm(
        ctx_, this,
        {.tabs = {QStringLiteral("时间"), QStringLiteral("时分"), QStringLiteral("两数"), QStringLiteral("三数"),
                  QStringLiteral("自选"), QStringLiteral("随机")},
         .buildPage = [this](int tab) { return buildPage(tab); },
         .state = &MeiHuaTabState::of(ctx_),
         .tabIndex = &f_.tabIndex,
         .onTabChanged = [this] { refresh(); }});
    ui::dismissKeyboardOnTap(this);
    refresh();
}

// Defined here because PageWidgets is complete only in this source file, and destroying the
// container that holds it needs the complete type.
MeiHuaInputPanel::~MeiHuaInputPanel() = default;

// Assembles one page from top to bottom: time rows or hint, the tab's own controls, then the
// buttons. Pointers to the controls that mirror f_ go into the tab's slot, which is how refresh()
// finds them later. The page is created without a parent, so whoever receives it has to take it
// over.
QWidget* MeiHuaInputPanel::buildPage(int tab) {
    PageWidgets& w = pageWidgets_[std::size_t(tab)];
    const AppTheme& t = ctx_.theme();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage%1").arg(tab));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto divider = [&] { col->addWidget(new ui::ListDivider(ctx_, std::nullopt, page)); };

    // The time tab shows the full set of time rows, the random tab none, and the remaining tabs
    // just the date row. All of them work on the one time_ object, so a moment set on one tab
    // holds for the others.
    if (tab == kTabTime) {
        time_->addRows(col, page);
    } else if (tab == kTabRandom) {
        auto* hint = new QLabel(QStringLiteral("直接点击排盘即可实现随机"), page);
        hint->setObjectName(QStringLiteral("randomHint"));
        hint->setFont(ui::uiFont(ctx_, 16));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeSubtleTextColor(t).name()));
        hint->setMinimumHeight(ui::px(ctx_, 92));
        col->addWidget(hint);
    } else {
        time_->addDateRow(col, page);
    }

    // The position in notes is the method value: the first entry is 0 and the second 1, the values
    // the setters accept and store. Reordering the entries would therefore change what a stored
    // preference means. The group value passed in only marks the choice at build time; later
    // changes arrive through refresh().
    auto methodRows = [&](int group, std::vector<std::pair<QString, QString>> notes, std::function<void(int)> set) {
        for (int value = 0; value < int(notes.size()); ++value) {
            divider();
            ui::RadioRow::Options o;
            o.value = value;
            o.groupValue = group;
            o.onChanged = set;
            auto* radio = new ui::RadioRow(ctx_, o, page);
            w.methodRadios.push_back(radio);
            auto* note = new QLabel(notes[std::size_t(value)].second, page);
            note->setWordWrap(true);
            note->setFont(ui::uiFont(ctx_, 13));
            note->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeSubtleTextColor(t).name()));
            // A tap on the row is passed on to the radio's choose(), so the text beside the radio
            // works as part of the control.
            col->addWidget(new FormRow(ctx_, notes[std::size_t(value)].first, note, radio, [radio] { radio->choose(); },
                                       page, QStringLiteral("method%1").arg(value)));
        }
    };
    // Used with a count of 2 or 3; both tabs edit the same f_.number1 and f_.number2, and the same
    // hour tick.
    auto numberRows = [&](int count) {
        static const char* labels[3] = {"数字一", "数字二", "数字三"};
        for (int i = 0; i < count; ++i) {
            divider();
            auto* field = new QLineEdit(page);
            field->setObjectName(QStringLiteral("number%1").arg(i + 1));
            // The pattern also accepts empty text, so a field can be cleared completely. setNumber
            // filters the text once more before it is kept.
            field->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kNumberDigits)), field));
            field->setMaxLength(kNumberDigits);
            field->setInputMethodHints(Qt::ImhDigitsOnly);
            field->setPlaceholderText(QStringLiteral("请输入数字"));
            field->setFont(ui::uiFont(ctx_, 16));
            // The colours are captured by value when the page is built, while the pixel sizes are
            // computed inside the lambda, so each call gives sizes for the scale in force at that
            // time.
            ui::setScaledStyleSheet(field, ctx_, [this, line = ui::themeLineColor(t), text = ui::themeTextColor(t)] {
                return QStringLiteral("QLineEdit{padding:%1px;border:1px solid %2;border-radius:%3px;color:%4;"
                                      "background:transparent;}")
                    .arg(ui::px(ctx_, 4))
                    .arg(line.name())
                    .arg(ui::px(ctx_, 6))
                    .arg(text.name());
            });
            // textEdited is raised by the user's typing but not by setText, so refresh() can write
            // into the fields without calling setNumber again. The index is shifted by one because
            // setNumber counts from 1.
            connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) { setNumber(i + 1, text); });
            w.numbers[std::size_t(i)] = field;
            col->addWidget(new FormRow(ctx_, QString::fromUtf8(labels[i]), field, nullptr, {}, page));
        }
        divider();
        w.addHour = new chartkit::TickBox(ctx_, [this](bool on) { setAddHour(on); }, page);
        w.addHour->setObjectName(QStringLiteral("addHourBox"));
        auto* note = new QLabel(QStringLiteral("动爻数加时辰数"), page);
        note->setFont(ui::uiFont(ctx_, 13));
        note->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeSubtleTextColor(t).name()));
        col->addWidget(new FormRow(ctx_, QStringLiteral("加时辰"), note, w.addHour, [box = w.addHour] { box->toggle(); },
                                   page));
    };

    // The engine's mode is kept apart from the tab number; the switch translates one into the
    // other and the cast button captures the result by value. The time tab has no case of its own
    // and keeps this starting value.
    int handlerMode = meihua::kModeTime;
    switch (tab) {
        case kTabHourMinute:
            methodRows(f_.hourMinuteMethod,
                       {{QStringLiteral("方法一"), QStringLiteral("时数求上卦,分数求下卦,时数+分数求动爻")},
                        {QStringLiteral("方法二"),
                         QStringLiteral("时数(个位)加(十位)求上卦,分数(个位)加(十位)求下卦,两数相加求动爻")}},
                       [this](int v) { setHourMinuteMethod(v); });
            handlerMode = meihua::kModeHourMinute;
            break;
        case kTabTwoNumbers:
            numberRows(2);
            handlerMode = meihua::kModeTwoNumbers;
            break;
        case kTabThreeNumbers:
            numberRows(3);
            methodRows(f_.threeNumberMethod,
                       {{QStringLiteral("方法一"), QStringLiteral("一数求上卦,二数求下卦,三数求动爻")},
                        {QStringLiteral("方法二"), QStringLiteral("一数求上卦,二三数求下卦,一二三数求动爻")}},
                       [this](int v) { setThreeNumberMethod(v); });
            handlerMode = meihua::kModeThreeNumbers;
            break;
        case kTabSelfSelect: {
            col->addSpacing(ui::px(ctx_, 8));
            static const char* labels[6] = {"上爻", "五爻", "四爻", "三爻", "二爻", "初爻"};
            // The loop index is captured by value and goes unchanged to toggleLine and
            // toggleMoving, so the labels must run from the top line down, as the state arrays do:
            // i = 0 is 上爻, i = 5 is 初爻.
            for (int i = 0; i < 6; ++i) {
                liuyaoui::LineToggleRow::Options o;
                o.label = QString::fromUtf8(labels[i]);
                o.lineColour = liuyaoui::themeTextColour(t);
                o.highlightColour = t.scheme.primary;
                o.onLineTap = [this, i] { toggleLine(i); };
                o.onMovingTap = [this, i] { toggleMoving(i); };
                w.lineRows[std::size_t(i)] = new liuyaoui::LineToggleRow(ctx_, o, page);
                col->addWidget(w.lineRows[std::size_t(i)], 0, Qt::AlignHCenter);
            }
            w.caption = new QLabel(page);
            w.caption->setObjectName(QStringLiteral("lineCaption"));
            w.caption->setFont(ui::uiFont(ctx_, 15));
            w.caption->setAlignment(Qt::AlignCenter);
            w.caption->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(t).name()));
            col->addSpacing(ui::px(ctx_, 4));
            col->addWidget(w.caption);
            handlerMode = meihua::kModeSelfSelect;
            break;
        }
        case kTabRandom: handlerMode = meihua::kModeRandom; break;
        default: break;
    }

    col->addSpacing(ui::px(ctx_, tab == kTabSelfSelect ? 16 : 40));
    if (tab == kTabRandom) {
        // Only 排盘: there is nothing to reset.
        auto* row = chartkit::castButtonRow(ctx_, page, {}, [this, handlerMode] { submitMeiHuaInput(handlerMode); });
        // The shared button row is searched by object name for its reset button. If that name
        // changes, the lookup gives null and the button simply stays visible on this tab.
        if (auto* reset = page->findChild<QWidget*>(QStringLiteral("resetInput"))) reset->hide();
        col->addLayout(row);
    } else {
        col->addLayout(chartkit::castButtonRow(ctx_, page, [this] { resetMeiHuaInput(); },
                                               [this, handlerMode] { submitMeiHuaInput(handlerMode); }));
    }
    col->addStretch(1);
    return page;
}

// ---------------------------------------------------------------------------------------------------------
// 排盘 and 重置

void MeiHuaInputPanel::submitMeiHuaInput(int handlerMode) {
    // Runs first because it also refreshes the time rows, and the two dates below are copied from
    // f_ afterwards.
    refresh();
    meihua::MeiHuaPanelInput in;
    // Everything is copied whichever tab is open, so numbers typed on one tab are also present in
    // a cast from another. The mode passed along with the input is what tells the builder which
    // kind of cast was asked for.
    in.clockDate = f_.selectDateTimeValue;
    in.trueSolarDate = f_.trueSolarDateTime;
    in.timeChoice = f_.sunTimeRadioVal;
    in.hourMinuteMethod = f_.hourMinuteMethod;
    in.threeNumberMethod = f_.threeNumberMethod;
    in.addHour = f_.addHour;
    in.number1 = f_.number1;
    in.number2 = f_.number2;
    in.number3 = f_.number3;
    in.lines = f_.lines;
    in.movingFlags = f_.movingFlags;
    // The current moment is passed beside the form's dates, and draw_ supplies the random numbers.
    // A refusal comes back as readable text, which is shown to the user, and nothing is submitted.
    auto request = meihua::buildMeiHuaCastRequest(in, handlerMode, now_(), draw_);
    if (!request) {
        ui::showToast(this, q(request.error()));
        return;
    }
    debugLog("----排盘----" + std::to_string(handlerMode));
    // The callback receives the JSON form that readMeiHuaCastRequest takes in, not the request
    // object.
    if (onSubmit_) onSubmit_(meiHuaCastRequestJson(*request));
}

// Resets the moment on whichever tab it is called from, then just the inputs belonging to the open
// tab. The number tabs share their values, so a reset on the two-number tab clears the third
// number too. The methods and the hour tick keep their values.
void MeiHuaInputPanel::resetMeiHuaInput() {
    debugLog("----重置----");
    time_->resetTo(now_());
    if (f_.tabIndex == kTabTwoNumbers || f_.tabIndex == kTabThreeNumbers) {
        f_.number1.clear();
        f_.number2.clear();
        f_.number3.clear();
    }
    if (f_.tabIndex == kTabSelfSelect) {
        f_.lines = {1, 1, 1, 1, 1, 1};
        f_.movingFlags = {};
    }
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Controls

void MeiHuaInputPanel::setHourMinuteMethod(int value) {
    // Other values are dropped before anything is changed, so what goes into the preference is a
    // value storedMethod reads back unchanged.
    if (value != 0 && value != 1) return;
    ui::logRadioChange(std::to_string(value));
    f_.hourMinuteMethod = value;
    ctx_.preferences().set(settings::shiFenMethodRadioVal, value);
    refresh();
}

// Works like setHourMinuteMethod but with its own state field and preference key, so the two tabs
// keep independent choices.
void MeiHuaInputPanel::setThreeNumberMethod(int value) {
    if (value != 0 && value != 1) return;
    ui::logRadioChange(std::to_string(value));
    f_.threeNumberMethod = value;
    ctx_.preferences().set(settings::threeNumMethodRadioVal, value);
    refresh();
}

// Unlike the methods, the tick is not written to the preferences and lasts only as long as this
// panel.
void MeiHuaInputPanel::setAddHour(bool value) {
    f_.addHour = value;
    refresh();
}

// Counts the numbers from 1 and keeps the first ten ASCII digits of the text: "12a34" becomes
// "1234", full-width digits are dropped and leading zeros stay. refresh() then puts the filtered
// text back into the field if it differs, and into the matching field of the other number tab.
void MeiHuaInputPanel::setNumber(int which, const QString& text) {
    if (which < 1 || which > 3) return;
    QString digits;
    for (QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits.size() < kNumberDigits) digits += ch;
    std::string& target = which == 1 ? f_.number1 : which == 2 ? f_.number2 : f_.number3;
    target = digits.toStdString();
    refresh();
}

// Subtracting from 1 swaps 0 and 1, which works because the array holds no other values. The
// line's moving flag is left as it was.
void MeiHuaInputPanel::toggleLine(int line) {
    if (line < 0 || line > 5) return;
    f_.lines[std::size_t(line)] = 1 - f_.lines[std::size_t(line)];
    refresh();
}

// Independent of toggleLine: marking a line as moving does not change its value in f_.lines.
void MeiHuaInputPanel::toggleMoving(int line) {
    if (line < 0 || line > 5) return;
    f_.movingFlags[std::size_t(line)] = 1 - f_.movingFlags[std::size_t(line)];
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void MeiHuaInputPanel::refresh() {
    // This method also handles the changed signal of time_, so the call relies on the rows not
    // raising that signal while they refresh; otherwise the two would call each other without end.
    time_->refresh();
    // Derived anew from the lines and flags on each refresh, so it cannot lag behind them. If no
    // name pair is found, the caption becomes empty.
    f_.lineCaption = liuyao::hexagramNamePair(f_.lines, f_.movingFlags).value_or(std::string());
    const std::string* numbers[3] = {&f_.number1, &f_.number2, &f_.number3};
    // Walks every slot, not just the open tab, so hidden pages are current when shown. A slot may
    // hold null pointers, because its page has no such control or is not built, hence the tests
    // below.
    for (int tab = 0; tab < int(pageWidgets_.size()); ++tab) {
        auto& w = pageWidgets_[std::size_t(tab)];
        for (int i = 0; i < 3; ++i) {
            // The same numbers on both tabs; a field being typed in keeps its cursor.
            QLineEdit* field = w.numbers[std::size_t(i)];
            if (field && field->text() != q(*numbers[i])) field->setText(q(*numbers[i]));
        }
        if (w.addHour) w.addHour->setChecked(f_.addHour);
        // Only the hour-minute and three-number pages own radios; for the remaining tabs the value
        // meets an empty list.
        const int group = tab == kTabHourMinute ? f_.hourMinuteMethod : f_.threeNumberMethod;
        for (auto* r : w.methodRadios) r->setGroupValue(group);
        for (int i = 0; i < 6; ++i)
            if (auto* row = w.lineRows[std::size_t(i)])
                row->setLine(f_.lines[std::size_t(i)] == 1, f_.movingFlags[std::size_t(i)] == 1);
        if (w.caption) w.caption->setText(q(f_.lineCaption));
    }
}

// Looks only at the page of the open tab, so the same label can give different text after a tab
// change.
QString MeiHuaInputPanel::rowText(const QString& label) const {
    return chartkit::formRowText(pages()->widget(f_.tabIndex), label);
}

// Gives null for an index out of range and also where the page has no such field, for example the
// third number on the two-number tab. Callers have to test the result.
QLineEdit* MeiHuaInputPanel::numberField(int tab, int which) const {
    if (tab < 0 || tab >= int(pageWidgets_.size()) || which < 1 || which > 3) return nullptr;
    return pageWidgets_[std::size_t(tab)].numbers[std::size_t(which - 1)];
}

liuyaoui::LineToggleRow* MeiHuaInputPanel::lineRow(int line) const {
    if (line < 0 || line > 5) return nullptr;
    return pageWidgets_[kTabSelfSelect].lineRows[std::size_t(line)];
}

// Returns what the label shows, or an empty string while the self-select page does not exist.
QString MeiHuaInputPanel::lineCaptionText() const {
    auto* c = pageWidgets_[kTabSelfSelect].caption;
    return c ? c->text() : QString();
}

}  // namespace norvak::meihuaui
