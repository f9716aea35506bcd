#include "chartkit/CastFormRows.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "calendar/ganzhi.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/RegionPicker.h"
#include "calendarui/WheelView.h"
#include "chartkit/CastRules.h"
#include "chartkit/ChartTime.h"
#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string stemText(int i) { return std::string(cal::heavenlyStems()[std::size_t(cal::mod(i, 10))]); }
std::string branchText(int i) { return std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))]); }

QLabel* rowLabel(AppContext& ctx, QWidget* page, double points, Qt::TextFormat format = Qt::PlainText) {
    auto* l = new QLabel(page);
    l->setFont(ui::uiFont(ctx, points));
    l->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(ctx.theme()).name()));
    l->setTextFormat(format);
    return l;
}

// The pillar as two glyphs, each in the colour of its element.
QString pillarHtml(int stem, int branch, const QColor& fallback) {
    QString out;
    for (const QString& ch : {q(stemText(stem)), q(branchText(branch))}) {
        const QColor c = ui::fiveElementColor(ch).value_or(fallback);
        out += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(c.name(), ch);
    }
    return out;
}

template <class T>
void dropGone(std::vector<T>& list) {
    std::erase_if(list, [](const T& p) { return !p; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// 时间 and 真时

CastTimeRows::CastTimeRows(AppContext& ctx, QWidget* form, CastTimeFields& f, const cal::DateTime& clock)
    : QObject(form), ctx_(ctx), form_(form), f_(f) {
    f_.selectDateTimeValue = clock;
    f_.castDateTime = clock;
    f_.selectDateTime = cal::formatDate(clock, "yyyy-MM-dd HH:mm");
    f_.sunTimeRadioVal = ui::readSunTimeRadioVal(ctx_.preferences());
    trueSolarFromClock();
    announced_ = castMoment();
    // Another form or a chart page may move the place; the true-solar moment follows it.
    connect(&BaseController::of(ctx_), &BaseController::changed, this, [this] {
        if (applying_) return;  // this group's own pick announces itself when it is done
        trueSolarFromClock();
        announceCorrection();
        emit changed();
    });
}

cal::DateTime CastTimeRows::castMoment() const {
    return f_.sunTimeRadioVal == 1 ? f_.trueSolarDateTime : f_.selectDateTimeValue;
}

void CastTimeRows::takeCastMoment() {
    if (f_.sunTimeRadioVal == 0) f_.castDateTime = f_.selectDateTimeValue;
    else if (f_.sunTimeRadioVal == 1) f_.castDateTime = f_.trueSolarDateTime;
}

void CastTimeRows::resetTo(const cal::DateTime& clock) {
    f_.castDateTime = clock;
    f_.selectDateTimeValue = clock;
    trueSolarFromClock();
    f_.selectDateTime = cal::formatDate(clock, "yyyy-MM-dd HH:mm");
    announced_ = castMoment();
}

void CastTimeRows::trueSolarFromClock() {
    // Always from the clock moment, with the corrections of the place for the clock moment's own date:
    // confirming a place or a date twice gives the same moment, never a correction of a corrected one.
    f_.trueSolarDateTime = BaseController::of(ctx_).trueSolarTime(f_.selectDateTimeValue);
}

void CastTimeRows::announceCorrection() {
    const cal::DateTime now = castMoment();
    if (now == announced_) return;
    announced_ = now;
    emit castMomentChanged();
}

void CastTimeRows::pickDate() {
    debugLog("公历-click");
    DatePickerBounds bounds;
    // The start text has no leading zeros after a pick; the moment it names is the one last picked.
    bounds.current = readPickerText(f_.selectDateTime).value_or(f_.selectDateTimeValue);
    auto* sheet = showDateTimePicker(form_, ctx_, bounds, f_.datePickerMode,
                                     [self = QPointer<CastTimeRows>(this)](const cal::DateTime& m, int mode) {
                                         if (self) self->confirmDate(m, mode);
                                     },
                                     datePickerTheme(ctx_));
    // The picker's changes are only logged; the form takes the moment on "确定".
    for (int i = 0; sheet && i < 5; ++i)
        if (WheelView* wheel = sheet->wheel(i))
            connect(wheel, &WheelView::settled, sheet, [wheel] { ui::logRadioChange(wheel->currentText().toStdString()); });
}

void CastTimeRows::confirmDate(const cal::DateTime& date, int mode) {
    if (!cal::isValidDateTime(date)) return;
    f_.selectDateTime = cal::formatDate(date, "yyyy-M-d H:m");
    f_.selectDateTimeValue = date;
    f_.datePickerMode = mode;
    // The place's corrections follow the new date (stored for every form that reads them).
    applying_ = true;
    (void)BaseController::of(ctx_).updateForDate(f_.selectDateTimeValue);
    applying_ = false;
    trueSolarFromClock();
    announced_ = castMoment();
    emit dateConfirmed();
    emit castMomentChanged();
    emit changed();
}

void CastTimeRows::setSunTimeRadio(int value) {
    if (value != 0 && value != 1) return;
    f_.sunTimeRadioVal = value;
    BaseController::saveSunTimeRadio(ctx_.preferences(), value);
    debugLog("========" + std::to_string(value));
    announceCorrection();
    emit changed();
}

void CastTimeRows::pickPlace() {
    debugLog("真时-click");
    showRegionSheet(form_, ctx_, BaseController::of(ctx_).cityName(),
                    [self = QPointer<CastTimeRows>(this)](const cal::PlaceRecord& place) {
                        if (self) self->confirmPlace(place);
                    });
}

void CastTimeRows::confirmPlace(const cal::PlaceRecord& place) {
    // applyPlace stores the place and its corrections for the clock moment's date and returns the
    // true-solar moment derived from the clock moment.
    applying_ = true;
    f_.trueSolarDateTime = BaseController::of(ctx_).applyPlace(place, f_.selectDateTimeValue);
    applying_ = false;
    announceCorrection();
    emit changed();
}

void CastTimeRows::addRows(QVBoxLayout* column, QWidget* page) {
    auto radio = [&](int value) {
        ui::RadioRow::Options o;
        o.value = value;
        o.groupValue = f_.sunTimeRadioVal;
        o.onChanged = [this](int v) { setSunTimeRadio(v); };
        auto* r = new ui::RadioRow(ctx_, o, page);
        radios_.emplace_back(r);
        return r;
    };
    auto* date = rowLabel(ctx_, page, 16);
    dateLabels_.emplace_back(date);
    column->addWidget(new FormRow(ctx_, QStringLiteral("时间"), date, radio(0), [this] { pickDate(); }, page));
    column->addWidget(new ui::ListDivider(ctx_, std::nullopt, page));
    auto* trueSolar = rowLabel(ctx_, page, 14);
    trueLabels_.emplace_back(trueSolar);
    column->addWidget(new FormRow(ctx_, QStringLiteral("真时"), trueSolar, radio(1), [this] { pickPlace(); }, page));
    refresh();
}

FormRow* CastTimeRows::addDateRow(QVBoxLayout* column, QWidget* page) {
    auto* date = rowLabel(ctx_, page, 16);
    dateLabels_.emplace_back(date);
    auto* row = new FormRow(ctx_, QStringLiteral("时间"), date, nullptr, [this] { pickDate(); }, page);
    column->addWidget(row);
    refresh();
    return row;
}

void CastTimeRows::refresh() {
    const auto line = cal::solarLunarDateLine(f_.selectDateTimeValue);
    const QString dateLine = line ? q(*line) : q(cal::formatDate(f_.selectDateTimeValue, "yyyy-MM-dd HH:mm"));
    const auto& place = BaseController::of(ctx_).cityName();
    const QString trueLine = q(cal::formatDate(f_.trueSolarDateTime, "MM月dd日 HH:mm")) + QStringLiteral(" [") +
                             q(place.size() > 1 ? place[1] : std::string()) + QStringLiteral("-") +
                             q(place.size() > 2 ? place[2] : std::string()) + QStringLiteral("]");
    dropGone(dateLabels_);
    dropGone(trueLabels_);
    dropGone(radios_);
    for (auto& l : dateLabels_) l->setText(dateLine);
    for (auto& l : trueLabels_) l->setText(trueLine);
    for (auto& r : radios_) r->setGroupValue(f_.sunTimeRadioVal);
}

// ---------------------------------------------------------------------------------------------------------
// 干支

GanZhiRow::GanZhiRow(AppContext& ctx, QWidget* form, GanZhiFields& f)
    : QObject(form), ctx_(ctx), form_(form), f_(f) {}

void GanZhiRow::startAt(const cal::DateTime& clock) {
    // The clock's pillars, whatever the time source: the radio and a place move only the moment that a
    // 时间 cast carries, and a new date leaves the 干支 tab alone.
    auto info = cal::buildChartDateInfo(clock, ctx_.preferences().readZiShiSetting());
    if (!info) return;
    for (int i = 0; i < 8; ++i) {
        const auto& text = (*info)[std::size_t(i)];
        f_.pillars[std::size_t(i)] = i % 2 == 0 ? cal::stemIndex(text).value_or(0) : cal::branchIndex(text).value_or(0);
    }
}

void GanZhiRow::pick(int pillar) {
    if (pillar < 0 || pillar > 3) return;
    static const char* lines[4] = {"年柱-click", "月柱-click", "日柱-click", "时柱-click"};
    debugLog(lines[pillar]);
    const int stem = f_.pillars[std::size_t(2 * pillar)];
    const int branch = f_.pillars[std::size_t(2 * pillar + 1)];
    showGanZhiSheet(form_, new StemBranchSheet(ctx_, stem, branch, [self = QPointer<GanZhiRow>(this), pillar](int s, int b) {
                        if (self) self->confirm(pillar, s, b);
                    }));
}

bool GanZhiRow::confirm(int pillar, int stem, int branch) {
    // Only one of the sixty pairs is a pillar; anything else keeps the pillar shown.
    if (pillar < 0 || pillar > 3 || stem < 0 || stem > 9 || branch < 0 || branch > 11 || stem % 2 != branch % 2)
        return false;
    auto& p = f_.pillars;
    p[std::size_t(2 * pillar)] = stem;
    p[std::size_t(2 * pillar + 1)] = branch;
    // A picked year or day gives the month or hour a starting value of its cycle; a later pick of the
    // month or hour keeps what the user picks.
    if (pillar == 0) {
        p[2] = yinMonthStemOf(stem);
        p[3] = 2;
    } else if (pillar == 2) {
        p[6] = ziHourStemOf(stem);
        p[7] = 0;
    }
    debugLog("Selected  tianGanIndex: " + std::to_string(stem) + "---diZhiIndex：" + std::to_string(branch));
    emit changed();
    return true;
}

QString GanZhiRow::pillarText(int pillar) const {
    if (pillar < 0 || pillar > 3) return {};
    return q(stemText(f_.pillars[std::size_t(2 * pillar)]) + branchText(f_.pillars[std::size_t(2 * pillar + 1)]));
}

FormRow* GanZhiRow::addRow(QVBoxLayout* column, QWidget* page) {
    auto* box = new QWidget(page);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::px(ctx_, 16));
    const char* units[4] = {"年", "月", "日", "时"};
    std::array<QPointer<QLabel>, 4> labels;
    for (int i = 0; i < 4; ++i) {
        auto* l = new TapLabel([this, i] { pick(i); }, box);
        l->setObjectName(QStringLiteral("pillar%1").arg(i));
        l->setFont(ui::uiFont(ctx_, 16, QFont::Medium));
        l->setTextFormat(Qt::RichText);
        l->setToolTip(QString::fromUtf8(units[i]) + QStringLiteral("柱"));
        labels[std::size_t(i)] = l;
        row->addWidget(l);
    }
    row->addStretch(1);
    labels_.push_back(labels);
    auto* formRow = new FormRow(ctx_, QStringLiteral("干支"), box, nullptr, {}, page);
    formRow->setTextSource([this] {
        QStringList out;
        for (int i = 0; i < 4; ++i) out << pillarText(i);
        return out.join(QLatin1Char(' '));
    });
    column->addWidget(formRow);
    refresh();
    return formRow;
}

void GanZhiRow::refresh() {
    const QColor text = ui::themeTextColor(ctx_.theme());
    for (auto& labels : labels_)
        for (int i = 0; i < 4; ++i)
            if (auto* l = labels[std::size_t(i)].data())
                l->setText(pillarHtml(f_.pillars[std::size_t(2 * i)], f_.pillars[std::size_t(2 * i + 1)], text));
}

// ---------------------------------------------------------------------------------------------------------
// 月将

QString branchHtml(int branch, const QColor& fallback) {
    const QString b = q(branchText(branch));
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(ui::fiveElementColor(b).value_or(fallback).name(), b);
}

MonthGeneralRow::MonthGeneralRow(AppContext& ctx, QWidget* form, MonthGeneralFields& f, CastTimeRows* time,
                                 std::function<int()> rule)
    : QObject(form), ctx_(ctx), form_(form), f_(f), rule_(std::move(rule)) {
    // Only a new date sets it: the radio and a place move the moment cast, not the month it is cast in,
    // and a 月将 picked by hand stays through them.
    if (time)
        connect(time, &CastTimeRows::dateConfirmed, this, [this, time] {
            takeRuleOf(time->fields().selectDateTimeValue);
            emit changed();
        });
}

void MonthGeneralRow::startAt(const cal::DateTime& clock) { takeRuleOf(clock); }

void MonthGeneralRow::takeRuleOf(const cal::DateTime& moment) {
    auto info = cal::buildChartDateInfo(moment, ctx_.preferences().readZiShiSetting());
    if (!info) return;
    if (auto general = cal::monthGeneralForRule(rule_ ? rule_() : 1, moment, *info)) f_.monthWillIdx = *general;
}

void MonthGeneralRow::pick() {
    showGanZhiSheet(form_, new BranchSheet(ctx_, f_.monthWillIdx, [self = QPointer<MonthGeneralRow>(this)](int b) {
                        if (self) self->confirm(b);
                    }));
}

bool MonthGeneralRow::confirm(int branch) {
    if (branch < 0 || branch > 11) return false;
    f_.monthWillIdx = branch;
    debugLog("Selected Yj: " + branchText(branch));
    emit changed();
    return true;
}

FormRow* MonthGeneralRow::addRow(QVBoxLayout* column, QWidget* page) {
    auto* label = rowLabel(ctx_, page, 16, Qt::RichText);
    labels_.emplace_back(label);
    auto* row = new FormRow(ctx_, QStringLiteral("月将"), label, nullptr, [this] { pick(); }, page);
    column->addWidget(row);
    refresh();
    return row;
}

void MonthGeneralRow::refresh() {
    const QString text = branchHtml(f_.monthWillIdx, ui::themeTextColor(ctx_.theme()));
    dropGone(labels_);
    for (auto& l : labels_) l->setText(text);
}

// ---------------------------------------------------------------------------------------------------------
// 报数

NumberEntry::NumberEntry(AppContext& ctx, QWidget* form, NumberFields& f, Options options)
    : QObject(form), ctx_(ctx), form_(form), f_(f), options_(options) {
    die_ = [] { return int(QRandomGenerator::global()->bounded(1, 13)); };
}

ui::ModalDialog* NumberEntry::dialog() const { return dialog_; }

void NumberEntry::showDialog() {
    if (dialog_) return;
    ui::ModalDialog::Style style;
    style.radius = 15;
    style.titlePoints = 20;
    style.width = 320;
    auto* dialog = new ui::ModalDialog(form_, ctx_, QStringLiteral("输入数字"), false, style);
    dialog->setObjectName(QStringLiteral("numberDialog"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("numberField"));
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), field));
    field->setMaxLength(5);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setPlaceholderText(QStringLiteral("请输入数字"));
    field->setFont(ui::uiFont(ctx_, 16));
    field->setText(q(draft_));
    ui::setScaledStyleSheet(field, ctx_, [this, line = ui::themeLineColor(ctx_.theme())] {
        return QStringLiteral("QLineEdit { padding:%1px; border:1px solid %2; border-radius:6px; }")
            .arg(ui::px(ctx_, 6))
            .arg(line.name());
    });
    connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { draft_ = t.toStdString(); });
    dialog->addBody(field);
    const ColorScheme& s = ctx_.theme().scheme;
    // A tap beside the dialog leaves it open; Escape cancels it (the typed digits stay for the next opening).
    dialog->setEscapeAction(
        dialog->addAction(QStringLiteral("取消"), s.secondary, [](ui::ModalDialog& d) { d.finish(false); }));
    dialog->addAction(QStringLiteral("确认"), s.primary, [this](ui::ModalDialog& d) {
        if (confirmDialog()) d.finish(true);
    });
    dialog_ = dialog;
    field_ = field;
    field->setFocus();
}

bool NumberEntry::confirmDialog() {
    // The field takes at most five digits; anything else that reaches here is refused the same way.
    const bool digits = !draft_.empty() && draft_.size() <= 5 &&
                        std::all_of(draft_.begin(), draft_.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        ui::showToast(form_, QStringLiteral("请输入数字"));
        return false;
    }
    take(std::stoll(draft_), draft_);
    return true;
}

void NumberEntry::draw() {
    const int n = std::clamp(die_ ? die_() : 1, 1, 12);
    debugLog("地分随机-click:" + std::to_string(n));
    draft_ = std::to_string(n);
    take(n, draft_);
}

void NumberEntry::take(qint64 n, std::string text) {
    f_.sc = numberToBranchIndex(n);
    f_.numberText = std::move(text);
    emit numberTaken(n);
    emit changed();
}

FormRow* NumberEntry::addRow(QVBoxLayout* column, QWidget* page) {
    auto* box = new QWidget(page);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::px(ctx_, 6));
    QLabel* number = nullptr;
    if (options_.showNumber) {
        number = rowLabel(ctx_, page, 16);
        labels_.emplace_back(number);
        row->addWidget(number);
    } else {
        row->addStretch(1);
    }
    auto* prompt = new TapLabel([this] { showDialog(); }, box);
    prompt->setObjectName(QStringLiteral("numberPrompt"));
    prompt->setText(QStringLiteral("点击输入数字"));
    prompt->setFont(ui::uiFont(ctx_, 16));
    prompt->setStyleSheet(QStringLiteral("color:#AFAEB1"));
    row->addWidget(prompt);
    if (options_.withDie) {
        row->addSpacing(ui::px(ctx_, 8));
        row->addWidget(new DieButton(ctx_, [this] { draw(); }, box));
    }
    if (options_.showNumber) row->addStretch(1);
    auto* formRow = new FormRow(ctx_, QStringLiteral("报数"), box, nullptr, {}, page);
    QPointer<QLabel> shown(number);
    formRow->setTextSource([shown] { return shown ? shown->text() : QString(); });
    column->addWidget(formRow);
    refresh();
    return formRow;
}

void NumberEntry::refresh() {
    QString number = q(f_.numberText) + QStringLiteral(" ");
    if (!f_.numberText.empty()) number += QStringLiteral("(") + q(branchText(f_.sc)) + QStringLiteral("时)");
    dropGone(labels_);
    for (auto& l : labels_) l->setText(number);
}

// ---------------------------------------------------------------------------------------------------------
// 年命

NianMingRows::NianMingRows(AppContext& ctx, QWidget* form, NianMingFields& f)
    : QObject(form), ctx_(ctx), form_(form), f_(f) {}

void NianMingRows::pick(int which) {
    if (which != 1 && which != 2) return;
    debugLog(which == 1 ? "年命1-click" : "年命2-click");
    const int g = which == 1 ? f_.nianMing1GenderIndex : f_.nianMing2GenderIndex;
    const int y = which == 1 ? f_.nianMing1YearIndex : f_.nianMing2YearIndex;
    showGanZhiSheet(form_, new BirthYearSheet(ctx_, g, y, [self = QPointer<NianMingRows>(this), which](int gender, int year) {
                        if (self) self->confirm(which, gender, year);
                    }));
}

bool NianMingRows::confirm(int which, int genderRow, int yearRow) {
    if ((which != 1 && which != 2) || genderRow < 0 || genderRow >= kNianMingGenderRows || yearRow < 0 ||
        yearRow >= kNianMingYearRows)
        return false;
    (which == 1 ? f_.nianMing1GenderIndex : f_.nianMing2GenderIndex) = genderRow;
    (which == 1 ? f_.nianMing1YearIndex : f_.nianMing2YearIndex) = yearRow;
    // A new list each time: a request already handed over keeps the list it was given.
    (which == 1 ? f_.guazhu1 : f_.guazhu2) = nianMingOf(genderRow, yearRow);
    debugLog("Selected Gender: " + nianMingGenderName(genderRow));
    debugLog("Selected Zodiac: " + std::to_string(1901 + yearRow) + "-" + nianMingYearName(yearRow));
    emit changed();
    return true;
}

void NianMingRows::setSelected(int which, bool value) {
    if (which != 1 && which != 2) return;
    (which == 1 ? f_.isSelectedNm1 : f_.isSelectedNm2) = value;
    emit changed();
}

records::Json NianMingRows::sentList(int which) const {
    records::Json out = records::Json::array();
    const bool ticked = which == 1 ? f_.isSelectedNm1 : f_.isSelectedNm2;
    if (ticked)
        for (int x : which == 1 ? f_.guazhu1 : f_.guazhu2) out.push_back(x);
    return out;
}

void NianMingRows::addRows(QVBoxLayout* column, QWidget* page) {
    std::array<QPointer<QLabel>, 2> labels;
    std::array<QPointer<TickBox>, 2> boxes;
    for (int which : {1, 2}) {
        if (which == 2) column->addWidget(new ui::ListDivider(ctx_, std::nullopt, page));
        auto* label = rowLabel(ctx_, page, 16);
        auto* box = new TickBox(ctx_, [this, which](bool v) { setSelected(which, v); }, page);
        box->setObjectName(QStringLiteral("nianMing%1Box").arg(which));
        labels[std::size_t(which - 1)] = label;
        boxes[std::size_t(which - 1)] = box;
        column->addWidget(new FormRow(ctx_, QStringLiteral("年命"), label, box, [this, which] { pick(which); }, page,
                                      which == 1 ? QStringLiteral("年命") : QStringLiteral("年命2")));
    }
    labels_.push_back(labels);
    boxes_.push_back(boxes);
    refresh();
}

void NianMingRows::refresh() {
    const QString texts[2] = {
        q(nianMingGenderName(f_.nianMing1GenderIndex)) + QStringLiteral("   ") + q(nianMingYearName(f_.nianMing1YearIndex)),
        q(nianMingGenderName(f_.nianMing2GenderIndex)) + QStringLiteral("   ") + q(nianMingYearName(f_.nianMing2YearIndex))};
    const bool ticked[2] = {f_.isSelectedNm1, f_.isSelectedNm2};
    for (auto& pair : labels_)
        for (int i = 0; i < 2; ++i)
            if (auto* l = pair[std::size_t(i)].data()) l->setText(texts[i]);
    for (auto& pair : boxes_)
        for (int i = 0; i < 2; ++i)
            if (auto* b = pair[std::size_t(i)].data()) b->setChecked(ticked[i]);
}

}  // namespace norvak::chartkit
