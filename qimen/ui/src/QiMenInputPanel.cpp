/*
 * Builds the casting form for a Qi Men chart and turns its answers into the JSON request handed to
 * the submit callback. One form state, f_, lies under every row: the time and 年命 rows are
 * constructed over it, and the radio groups hold pointers to its fields. A tapped choice goes
 * through a setter into f_ and the preferences, and refresh() then redraws the form from f_.
 * Submitting takes the cast moment first and builds the request after it. Resetting passes the
 * current time to the time rows and writes no radio choice.
 */
#include "qimen_ui/QiMenInputPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calendarui/GanZhiPickerSheet.h"
#include "chartkit/FormWidgets.h"
#include "qimen/tables.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::qimenui {

using chartkit::FormRow;

namespace {

// A stored choice is outside input: a value the form does not offer reads as the key's default.
int storedChoice(const AppPreferences& prefs, const settings::IntKey& key, int lastValue) {
    // The range is tested on the stored value before the conversion to int. With lastValue 4, a
    // stored 3 is returned, while 5, -1 or a missing value gives the key's fallback.
    const auto v = prefs.prefsGetInt(key.key);
    return v && *v >= 0 && *v <= lastValue ? int(*v) : int(key.fallback);
}

}  // namespace

QiMenInputPanel::QiMenInputPanel(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSubmit_(std::move(onSubmit)), now_(std::move(now)) {
    // Has to run before any row is built: addRows() is called on time_ and nianMing_, and each
    // radio takes its starting groupValue from f_.
    initQiMenInputPanel();

    const AppTheme& t = ctx_.theme();
    ui::fillBackground(this, ui::themePageColor(t));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the body paints a background of its own, so the page colour filled
    // on the panel shows between the cards.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Created without a parent; setWidget() hands it to the scroll area, which owns it from then
    // on.
    body_ = new QWidget;
    body_->setAutoFillBackground(false);
    scroll->setWidget(body_);
    auto* bodyCol = new QVBoxLayout(body_);
    bodyCol->setContentsMargins(0, ui::px(ctx_, 20), 0, ui::px(ctx_, 20));
    bodyCol->setSpacing(ui::px(ctx_, 10));

    // The rows stand on rounded cards of a readable width, centred on wide windows.
    auto card = [&](const QString& name) {
        auto* row = new QHBoxLayout;
        auto* c = new QWidget(body_);
        c->setObjectName(name);
        // Makes this plain widget draw the background given by its style sheet. The rule below
        // selects by object name, so the fill and the rounded corners do not spread to the widgets
        // inside the card.
        c->setAttribute(Qt::WA_StyledBackground);
        ui::setScaledStyleSheet(c, ctx_, [this, c, fill = t.scheme.primaryContainer] {
            return QStringLiteral("QWidget#%1 { background:%2; border-radius:%3px; }")
                .arg(c->objectName(), fill.name())
                .arg(ui::px(ctx_, 12));
        });
        c->setMaximumWidth(ui::px(ctx_, 760));
        c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* col = new QVBoxLayout(c);
        col->setContentsMargins(ui::px(ctx_, 8), ui::px(ctx_, 4), ui::px(ctx_, 8), ui::px(ctx_, 4));
        col->setSpacing(0);
        row->addStretch(1);
        // A stretch of 100 against 1 on either side gives the card nearly the whole width. Once
        // its maximum width stops it, the two equal stretches share what is left and centre it.
        row->addWidget(c, 100);
        row->addStretch(1);
        bodyCol->addLayout(row);
        return col;
    };
    auto divider = [&](QVBoxLayout* col) { col->addWidget(new ui::ListDivider(ctx_, std::nullopt, body_)); };
    // One line of radios of a choice; `items` of (value, label). Only the radios react to a tap.
    auto radios = [&](const QString& choice, int* field, std::vector<std::pair<int, QString>> items,
                      std::function<void(int)> set) {
        auto* box = new QWidget(body_);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::px(ctx_, 20));
        // Groups are found by the choice's name, so the second line of 定局 or 寄宫 adds its radios to
        // the group the first line made. `field` must outlive the group, because refresh() reads
        // through it again each time.
        RadioGroup* group = nullptr;
        for (auto& g : groups_)
            if (g.row == choice) group = &g;
        if (!group) group = &groups_.emplace_back(RadioGroup{choice, field, {}});
        for (auto& [value, label] : items) {
            ui::RadioRow::Options o;
            o.value = value;
            o.groupValue = *field;
            o.label = label;
            o.onChanged = set;
            auto* r = new ui::RadioRow(ctx_, o, box);
            group->radios.push_back(r);
            line->addWidget(r);
        }
        return std::pair{box, line};
    };
    // A row of radios of the choice `choice`; a choice's second line has no label and its own `key`.
    auto radioRow = [&](QVBoxLayout* col, const QString& choice, const QString& label, const QString& key, int* field,
                        std::vector<std::pair<int, QString>> items, std::function<void(int)> set) {
        auto [box, line] = radios(choice, field, std::move(items), std::move(set));
        // The trailing stretch keeps the radios to the left. It stays the last item of the line,
        // and the 定局 code below counts on that when it inserts in front of it.
        line->addStretch(1);
        col->addWidget(new FormRow(ctx_, label, box, nullptr, {}, body_, key));
        return line;
    };

    auto* timeCard = card(QStringLiteral("timeCard"));
    time_->addRows(timeCard, body_);
    auto* nianMingCard = card(QStringLiteral("nianMingCard"));
    nianMing_->addRows(nianMingCard, body_);

    auto* plateCard = card(QStringLiteral("plateCard"));
    radioRow(plateCard, QStringLiteral("盘式"), QStringLiteral("盘式"), {}, &f_.patternType,
             {{0, QStringLiteral("转盘")}, {1, QStringLiteral("飞盘")}}, [this](int v) { setPatternType(v); });
    divider(plateCard);
    radioRow(plateCard, QStringLiteral("定局"), QStringLiteral("定局"), {}, &f_.wayType,
             {{0, QStringLiteral("茅山")}, {1, QStringLiteral("置润")}}, [this](int v) { setWayType(v); });
    // The second line of 定局: 拆补, 阴盘, and the 选局 radio whose label is the chosen ju.
    auto line2 = radioRow(plateCard, QStringLiteral("定局"), QString(), QStringLiteral("定局2"), &f_.wayType,
                          {{2, QStringLiteral("拆补")}, {4, QStringLiteral("阴盘")}, {3, QString()}},
                          [this](int v) { setWayType(v); });
    // The label is a tap target separate from the radio: the radio selects 选局, while the label
    // opens the sheet again once 选局 is in force.
    auto* juLabel = new chartkit::TapLabel([this] { tapChosenJuLabel(); }, body_);
    juLabel->setObjectName(QStringLiteral("chosenJuLabel"));
    juLabel->setFont(ui::uiFont(ctx_, 16));
    chosenJuLabel_ = juLabel;
    // The 选局 radio stands right beside its label.
    auto* chosen = radio(QStringLiteral("定局"), 3);
    // This takes the radio out of the line's layout only; it remains a child of its box and is
    // placed again by the nested layout. radio() cannot return null here, since the row just built
    // holds value 3 of 定局.
    line2->removeWidget(chosen);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    pair->addWidget(chosen);
    pair->addWidget(juLabel);
    // count() - 1 is the place of the trailing stretch. After the removal the line holds 拆补, 阴盘
    // and the stretch, so count() is 3 and the pair goes in at index 2.
    line2->insertLayout(line2->count() - 1, pair);

    auto* ruleCard = card(QStringLiteral("ruleCard"));
    radioRow(ruleCard, QStringLiteral("旬空"), QStringLiteral("旬空"), {}, &f_.emptyType,
             {{0, QStringLiteral("时空")}, {1, QStringLiteral("日空")}}, [this](int v) { setEmptyType(v); });
    divider(ruleCard);
    radioRow(ruleCard, QStringLiteral("马星"), QStringLiteral("马星"), {}, &f_.horseType,
             {{0, QStringLiteral("时马")}, {1, QStringLiteral("日马")}}, [this](int v) { setHorseType(v); });
    divider(ruleCard);
    // The numbers are the values that are stored and sent, not positions on the screen: 阳艮阴坤
    // stands first but is 1.
    radioRow(ruleCard, QStringLiteral("寄宫"), QStringLiteral("寄宫"), {}, &f_.attachType,
             {{1, QStringLiteral("阳艮阴坤")}, {0, QStringLiteral("寄坤宫法")}}, [this](int v) { setAttachType(v); });
    radioRow(ruleCard, QStringLiteral("寄宫"), QString(), QStringLiteral("寄宫2"), &f_.attachType,
             {{2, QStringLiteral("寄四维法")}, {3, QStringLiteral("寄八节法")}}, [this](int v) { setAttachType(v); });

    bodyCol->addSpacing(ui::px(ctx_, 20));
    bodyCol->addLayout(chartkit::castButtonRow(ctx_, body_, [this] { resetQiMenInputPanel(); },
                                               [this] { submitQiMenInputPanel(); }));
    bodyCol->addStretch(1);
    ui::dismissKeyboardOnTap(this);
    // Comes last because it uses chosenJuLabel_ and walks all the radio groups, which exist only
    // now.
    refresh();
}

void QiMenInputPanel::initQiMenInputPanel() {
    // The shared rows: the clock and true-solar moments (the stored place's correction for the opening
    // moment's own date) and the two 年命.
    time_ = new chartkit::CastTimeRows(ctx_, this, f_, now_());
    nianMing_ = new chartkit::NianMingRows(ctx_, this, f_);
    const auto& prefs = ctx_.preferences();
    // The last argument is the highest value the choice offers. It must agree with the bound the
    // matching setter passes to choose(); otherwise a choice could be saved and then read back as
    // the default.
    f_.patternType = storedChoice(prefs, settings::patternType, 1);
    f_.wayType = storedChoice(prefs, settings::wayType, 4);
    f_.emptyType = storedChoice(prefs, settings::emptyType, 1);
    f_.horseType = storedChoice(prefs, settings::horseType, 1);
    f_.attachType = storedChoice(prefs, settings::attachType, 3);
    // refresh() uses chosenJuLabel_, which the constructor sets later, so `changed` must not be
    // emitted before the form is complete.
    connect(time_, &chartkit::CastTimeRows::changed, this, [this] { refresh(); });
    connect(nianMing_, &chartkit::NianMingRows::changed, this, [this] { refresh(); });
}

// ---------------------------------------------------------------------------------------------------------
// 排盘 and 重置

records::Json QiMenInputPanel::buildRequest(int selectJu) const {
    // One formatted text fills both dateTime and dateStr, so the two cannot disagree.
    // castFromRequest() reads requests of this shape, taking the moment from dateTime and the
    // choices from canShu, so the key names must stay in step with it.
    const std::string moment = cal::formatDate(f_.castDateTime, "yyyy-MM-dd HH:mm:ss");
    records::Json canShu = records::Json::object();
    canShu["isFp"] = f_.patternType == 1;
    canShu["dateStr"] = moment;
    canShu["juType"] = f_.wayType;
    canShu["selectJu"] = selectJu;
    canShu["emptyType"] = f_.emptyType;
    canShu["horseType"] = f_.horseType;
    canShu["attachType"] = f_.attachType;
    canShu["guazhu1"] = nianMing_->sentList(1);
    canShu["guazhu2"] = nianMing_->sentList(2);
    canShu["isSelectedNm1"] = f_.isSelectedNm1;
    canShu["isSelectedNm2"] = f_.isSelectedNm2;
    records::Json request = records::Json::object();
    request["dateTime"] = moment;
    request["canShu"] = std::move(canShu);
    request["flag"] = 1;
    return request;
}

void QiMenInputPanel::submitQiMenInputPanel() {
    if (!chartkit::signedInOrPrompt(this, ctx_)) return;
    // buildRequest() formats f_.castDateTime, so the moment has to be taken before the request is
    // built. Without a sign-in neither step is reached.
    time_->takeCastMoment();
    // 选局 casts its ju; another rule repeats the ju of the request before.
    if (f_.wayType == 3) f_.lastSelectJu = f_.chosenJu;
    debugLog("----排盘----" + std::to_string(f_.wayType));
    // If 选局 was cast with ju -3 and the next cast uses 茅山, the request still carries selectJu -3;
    // castFromRequest() heeds it only when juType is 3.
    const records::Json request = buildRequest(f_.lastSelectJu);
    if (onSubmit_) onSubmit_(request);
}

void QiMenInputPanel::resetQiMenInputPanel() {
    debugLog("----重置----");
    time_->resetTo(now_());
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Choices

bool QiMenInputPanel::choose(int& field, const settings::IntKey& key, int lastValue, int value) {
    // A value outside 0..lastValue or equal to the present one is ignored: nothing is saved or
    // redrawn, and false tells the caller that no change took place.
    if (value < 0 || value > lastValue || value == field) return false;
    field = value;
    ctx_.preferences().set(key, value);
    refresh();
    return true;
}

void QiMenInputPanel::setPatternType(int value) { choose(f_.patternType, settings::patternType, 1, value); }
void QiMenInputPanel::setEmptyType(int value) { choose(f_.emptyType, settings::emptyType, 1, value); }
void QiMenInputPanel::setHorseType(int value) { choose(f_.horseType, settings::horseType, 1, value); }
void QiMenInputPanel::setAttachType(int value) { choose(f_.attachType, settings::attachType, 3, value); }
void QiMenInputPanel::setWayType(int value) {
    // Changing to 选局 opens the sheet at once. When 3 is already set, choose() returns false and no
    // sheet opens from here; tapChosenJuLabel() covers that case.
    if (choose(f_.wayType, settings::wayType, 4, value) && value == 3) pickQiMenChosenJu();
}

void QiMenInputPanel::tapChosenJuLabel() {
    if (f_.wayType == 3) pickQiMenChosenJu();
}

void QiMenInputPanel::pickQiMenChosenJu() {
    // The sheet's callback holds a guarded pointer, because the panel may be destroyed while the
    // sheet is open. The pointer is then null and the chosen row is dropped.
    showGanZhiSheet(this, new JuSheet(ctx_, f_.chosenJuIndex, [self = QPointer<QiMenInputPanel>(this)](int row) {
                        if (self) self->confirmQiMenChosenJu(row);
                    }));
}

void QiMenInputPanel::confirmQiMenChosenJu(int index) {
    // A row outside the ju table changes nothing. Index, ju and label are taken from the same row,
    // so the sheet's starting row, the ju sent and the text shown agree.
    if (index < 0 || index >= int(qimen::qiMenJuLabels.size())) return;
    f_.chosenJuIndex = index;
    f_.chosenJu = qimen::qiMenJuLabels[std::size_t(index)].ju;
    f_.chosenJuLabel = std::string(qimen::qiMenJuLabels[std::size_t(index)].label);
    refresh();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void QiMenInputPanel::refresh() {
    time_->refresh();
    nianMing_->refresh();
    // Each group's field points into f_, so a change made there reaches the radios on both lines
    // of a choice without further bookkeeping.
    for (auto& g : groups_)
        for (auto* r : g.radios) r->setGroupValue(*g.field);
    chosenJuLabel_->setText(QString::fromStdString(f_.chosenJuLabel));
    const AppTheme& t = ctx_.theme();
    // The label has the primary colour only under 选局, which is also the only time
    // tapChosenJuLabel() reacts.
    chosenJuLabel_->setStyleSheet(
        QStringLiteral("color:%1").arg((f_.wayType == 3 ? t.scheme.primary : ui::themeTextColor(t)).name()));
}

QString QiMenInputPanel::rowText(const QString& label) const { return chartkit::formRowText(body_, label); }
QString QiMenInputPanel::chosenJuText() const { return chosenJuLabel_->text(); }

// Searches all the lines of a choice. The result is null when the choice has no radio with that
// value, so a caller must check it unless the row is known to exist.
ui::RadioRow* QiMenInputPanel::radio(const QString& row, int value) const {
    for (const auto& g : groups_)
        for (auto* r : g.radios)
            if (g.row == row && r->options().value == value) return r;
    return nullptr;
}

}  // namespace norvak::qimenui
