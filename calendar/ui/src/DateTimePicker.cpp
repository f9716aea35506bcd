#include "calendarui/DateTimePicker.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "calendarui/WheelView.h"
#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak {

namespace {

std::function<int64_t()>& clockSource() {
    static std::function<int64_t()> source;
    return source;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList texts(const std::vector<std::string>& v) {
    QStringList out;
    out.reserve(int(v.size()));
    for (const auto& s : v) out << q(s);
    return out;
}

QStringList numberTexts(int count, std::optional<std::string> (*textAt)(int)) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << q(textAt(i).value_or(""));
    return out;
}

// The four-pillar search's match list: a rounded card of pill-shaped entries over a dimmed barrier.
class PillarMatchList : public ui::Overlay {
public:
    PillarMatchList(QWidget* anchor, const std::vector<std::string>& matches, const QColor& background,
                    double scale, std::function<void(std::optional<QString>)> done)
        : Overlay(anchor, QColor(0, 0, 0, 0x8A), true), background_(background), scale_(scale),
          done_(std::move(done)) {
        setObjectName(QStringLiteral("PillarMatchList"));
        card_ = new QWidget(this);
        auto* outer = new QVBoxLayout(card_);
        outer->setContentsMargins(0, int(16 * scale), 0, int(8 * scale));
        auto* scroll = new QScrollArea(card_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* list = new QWidget;
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(int(12 * scale), 0, int(12 * scale), 0);
        col->setSpacing(int(8 * scale));
        QFont f = font();
        f.setPixelSize(int(14 * scale));
        for (const auto& m : matches) {
            QString text = q(m);
            auto* b = ui::AppButton::withText(text, f, QColor(0x75, 0x75, 0x75), [this, text] { finish(text); });
            b->setOutline(QColor(0x9E, 0x9E, 0x9E), 0.5, 50);
            b->setMinimumHeight(int(34 * scale));
            b->setObjectName(QStringLiteral("match"));
            col->addWidget(b);
        }
        col->addStretch(1);
        scroll->setWidget(list);
        outer->addWidget(scroll);
        card_->show();
        if (parentWidget()) setGeometry(parentWidget()->rect());
        placeCard();
        raise();
        show();
    }
    void finish(std::optional<QString> text) {
        if (finished_) return;
        finished_ = true;
        auto done = std::move(done_);
        hide();
        deleteLater();
        emit closed();
        if (done) done(text);
    }

protected:
    QRect contentRect() const override {
        int w = int(300 * scale_), h = int(260 * scale_);
        return placeInSight(QRect((width() - w) / 2, (height() - h) / 2, w, h));
    }
    void placeContent() override {
        placeCard();
        update();
    }
    void onBarrierTap() override { finish(std::nullopt); }
    void resizeEvent(QResizeEvent* e) override {
        Overlay::resizeEvent(e);
        placeCard();
    }
    void paintEvent(QPaintEvent* e) override {
        Overlay::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(contentRect()), 15 * scale_, 15 * scale_);
        p.fillPath(path, background_);
    }

private:
    void placeCard() { card_->setGeometry(contentRect()); }
    QWidget* card_;
    QColor background_;
    double scale_;
    std::function<void(std::optional<QString>)> done_;
    bool finished_ = false;
};

}  // namespace

cal::DateTime pickerNow() {
    int64_t ms = clockSource() ? clockSource()() : QDateTime::currentMSecsSinceEpoch();
    return cal::fromEpochMs(ms);
}

void setPickerClock(std::function<int64_t()> epochMs) { clockSource() = std::move(epochMs); }

DatePickerTheme datePickerTheme(const AppContext& ctx) {
    const AppTheme& t = ctx.theme();
    DatePickerTheme out;
    out.nowColor = ui::themeSubtleTextColor(t);
    out.confirmColor = t.scheme.primary;
    out.wheelTextColor = ui::themeTextColor(t);
    out.background = ui::themeCardColor(t);
    out.header = ui::themeCardColor(t);
    return out;
}

void saveHistoryTime(AppPreferences& prefs, const std::string& dateLine, int64_t epochMs) {
    prefs.prefsSetJson(settings::historyTimeList.key, cal::addHistoryEntry(readHistoryTimes(prefs), dateLine, epochMs));
}

nlohmann::ordered_json readHistoryTimes(const AppPreferences& prefs) {
    auto stored = prefs.getJson(settings::historyTimeList.key);
    return stored ? cal::sanitizeHistory(*stored) : nlohmann::ordered_json::object();
}

std::vector<std::string> findDatesByPillars(const std::string& year, const std::string& month,
                                            const std::string& day, const std::string& hour, int lastYear,
                                            bool isZiShi) {
    auto y = cal::parsePillar(year), m = cal::parsePillar(month), d = cal::parsePillar(day),
         h = cal::parsePillar(hour);
    if (!y || !m || !d || !h) return {};
    std::vector<cal::DateTime> found = cal::datesFromPillars(*y, *m, *d, *h, lastYear);
    if (isZiShi && h->branch == 0) {
        // Under the midnight rule a 23:00 moment keeps its own day's pillar while its hour stem already
        // follows the next day: those are the 00:00 matches of the next day's pillar, an hour earlier.
        cal::Pillar next = cal::pillarAt(cal::sexagenaryIndex(*d) + 1);
        for (const auto& t : cal::datesFromPillars(*y, *m, next, *h, lastYear + 1)) {
            cal::DateTime late = cal::addSeconds(cal::DateTime{t.year, t.month, t.day, 0, 0, 0}, -3600);
            if (late.year <= lastYear) found.push_back(late);
        }
        std::erase_if(found, [&](const cal::DateTime& t) {
            auto p = cal::fourPillars(t, 2);
            return !p || !(p->year == *y && p->month == *m && p->day == *d && p->hour == *h);
        });
        std::sort(found.begin(), found.end());
    }
    std::vector<std::string> out;
    for (const auto& t : found) out.push_back(cal::formatDate(t, "yyyy-MM-dd HH:mm:ss"));
    return out;
}

// ---------------------------------------------------------------------------------------------------------

DateTimePickerSheet::DateTimePickerSheet(AppContext& ctx, const DatePickerBounds& bounds, int mode,
                                         DatePickerConfirm onConfirm, const DatePickerTheme& theme, double scale,
                                         QWidget* parent)
    : QWidget(parent), ctx_(ctx), bounds_(bounds), mode_(mode), onConfirm_(std::move(onConfirm)), theme_(theme),
      scale_(scale), heldMoment_(pickerNow()) {
    setObjectName(QStringLiteral("DateTimePickerSheet"));
    ui::fillBackground(this, theme_.header);
    buildModel(mode_, bounds_.current);
    openingPillars_ = model_->pickerGanzhiTexts(ctx_.preferences().readZiShiSetting());

    auto px = [&](double v) { return int(v * scale_ + 0.5); };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(px(theme_.headerHeight));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(px(8), 0, px(8), 0);
    QFont buttonFont = font();
    buttonFont.setPixelSize(px(theme_.buttonPoints));
    auto* now = ui::AppButton::withText(QStringLiteral("现在"), buttonFont, theme_.nowColor, [this] { resetPickerToNow(); });
    now->setObjectName(QStringLiteral("nowButton"));
    now->setMinimumSize(px(56), px(44));
    auto* confirm = ui::AppButton::withText(QStringLiteral("确定"), buttonFont, theme_.confirmColor,
                                            [this] { confirmDateTimePicker(); });
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setMinimumSize(px(56), px(44));

    auto* segments = new QWidget(header);
    auto* segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(0, 0, 0, 0);
    segRow->setSpacing(0);
    QFont segFont = font();
    segFont.setPixelSize(px(14));
    auto makeSegment = [&](const QString& text, int v, const char* name) {
        auto* b = new QPushButton(text, segments);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setFont(segFont);
        b->setFixedSize(px(64), px(30));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, v] { switchPickerMode(v); });
        segRow->addWidget(b);
        return b;
    };
    solarButton_ = makeSegment(QStringLiteral("公历"), 0, "solarSegment");
    lunarButton_ = makeSegment(QStringLiteral("农历"), 1, "lunarSegment");
    const QString accent = theme_.confirmColor.name();
    const QString idle = theme_.nowColor.name();
    const int r = px(15);
    auto segStyle = [&](bool left) {
        return QStringLiteral("QPushButton{border:1px solid %1;color:%2;background:transparent;%3}"
                              "QPushButton:checked{background:%1;color:white;}")
            .arg(accent, idle,
                 left ? QStringLiteral("border-top-left-radius:%1px;border-bottom-left-radius:%1px;").arg(r)
                      : QStringLiteral("border-top-right-radius:%1px;border-bottom-right-radius:%1px;").arg(r));
    };
    solarButton_->setStyleSheet(segStyle(true));
    lunarButton_->setStyleSheet(segStyle(false));

    row->addWidget(now);
    row->addStretch(1);
    row->addWidget(segments);
    row->addStretch(1);
    row->addWidget(confirm);
    col->addWidget(header);

    auto* band = new QWidget(this);
    band->setFixedHeight(px(30));
    col->addWidget(band);

    // The wheel area, in the background colour, at most 480 wide and centred.
    auto* areaHolder = new QWidget(this);
    areaHolder->setFixedHeight(px(210));
    ui::fillBackground(areaHolder, theme_.background);
    auto* holderRow = new QHBoxLayout(areaHolder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    wheelArea_ = new QWidget(areaHolder);
    wheelArea_->setMaximumWidth(px(480));
    holderRow->addWidget(wheelArea_);
    auto* wheelsRow = new QHBoxLayout(wheelArea_);
    wheelsRow->setContentsMargins(0, 0, 0, 0);
    wheelsRow->setSpacing(0);
    const auto proportions = cal::DatePickerModelBase::wheelProportions();
    for (int i = 0; i < 5; ++i) {
        auto* w = new WheelView(wheelArea_);
        w->setObjectName(QStringLiteral("wheel%1").arg(i));
        w->setRowHeight(px(theme_.rowHeight));
        w->setTextPixelSize(theme_.wheelPoints * scale_);
        w->setTextColor(theme_.wheelTextColor);
        w->setLineColor(ui::themeLineColor(ctx_.theme()));
        wheels_[size_t(i)] = w;
        if (proportions[size_t(i)] > 0) wheelsRow->addWidget(w, proportions[size_t(i)]);
        else w->hide();
        connect(w, &WheelView::currentRowChanged, this, [this, i](int r) { onWheelChanged(i, r); });
        connect(w, &WheelView::settled, this, [this, i](int) { onWheelSettled(i); });
    }
    col->addWidget(areaHolder);
    setFixedHeight(sheetHeight());
    syncWheels(true, true);
    updateModeControl();
}

DateTimePickerSheet::~DateTimePickerSheet() {
    if (matchList_) matchList_->deleteLater();
}

int DateTimePickerSheet::sheetHeight() const { return int((theme_.headerHeight + 30 + 210) * scale_ + 0.5); }

void DateTimePickerSheet::buildModel(int mode, const cal::DateTime& at) {
    model_ = cal::makeDatePickerModel(mode, at, bounds_.maximum, bounds_.minimum);
    lastMonthPosition_ = model_->monthPosition;
    lastDayPosition_ = model_->dayPosition;
}

void DateTimePickerSheet::syncWheels(bool dates, bool times) {
    if (dates) {
        wheels_[0]->setRows(texts(model_->yearTexts));
        wheels_[0]->setCurrentRow(model_->yearPosition);
        wheels_[1]->setRows(texts(model_->monthTexts));
        wheels_[1]->setCurrentRow(model_->monthPosition);
        wheels_[2]->setRows(texts(model_->dayTexts));
        wheels_[2]->setCurrentRow(model_->dayPosition);
        lastMonthPosition_ = model_->monthPosition;
        lastDayPosition_ = model_->dayPosition;
    }
    if (times) {
        wheels_[3]->setRows(numberTexts(24, &cal::DatePickerModelBase::hourTextAt));
        wheels_[3]->setCurrentRow(model_->hour);
        wheels_[4]->setRows(numberTexts(60, &cal::DatePickerModelBase::minuteTextAt));
        wheels_[4]->setCurrentRow(model_->minute);
    }
}

void DateTimePickerSheet::onWheelChanged(int wheel, int row) {
    switch (wheel) {
    case 0: model_->setYearIndex(row); break;
    case 1: model_->setMonthIndex(row); break;
    case 2: model_->setDayIndex(row); break;
    case 3: model_->hour = std::clamp(row, 0, 23); break;
    case 4: model_->minute = std::clamp(row, 0, 59); break;
    }
}

void DateTimePickerSheet::onWheelSettled(int wheel) {
    if (wheel > 2) return;
    // The lists follow the model; the month and day wheels jump only when their position moved.
    bool monthMoved = model_->monthPosition != lastMonthPosition_;
    bool dayMoved = model_->dayPosition != lastDayPosition_;
    wheels_[1]->setRows(texts(model_->monthTexts));
    wheels_[2]->setRows(texts(model_->dayTexts));
    if (monthMoved || wheel == 0 || wheel == 1) wheels_[1]->setCurrentRow(model_->monthPosition);
    if (monthMoved || dayMoved || wheel != 2) wheels_[2]->setCurrentRow(model_->dayPosition);
    lastMonthPosition_ = model_->monthPosition;
    lastDayPosition_ = model_->dayPosition;
}

void DateTimePickerSheet::updateModeControl() {
    solarButton_->setChecked(mode_ == 0);
    lunarButton_->setChecked(mode_ == 1);
    wheelArea_->setVisible(mode_ == 0 || mode_ == 1);
}

void DateTimePickerSheet::resetPickerToNow() {
    buildModel(mode_ == 1 ? 1 : 0, pickerNow());
    syncWheels(true, true);
}

void DateTimePickerSheet::switchPickerMode(int v) {
    if (v != 0 && v != 1) return;
    cal::DateTime at = model_->pickerFinalTime();
    int hour = model_->hour, minute = model_->minute;
    mode_ = v;
    buildModel(v, at);
    model_->hour = hour;
    model_->minute = minute;
    syncWheels(true, false);
    updateModeControl();
}

void DateTimePickerSheet::recordHistory(int64_t ms) {
    auto t = cal::pillarTexts(ms, ctx_.preferences().readZiShiSetting());
    if (t) saveHistoryTime(ctx_.preferences(), t.value()[8], ms);
}

void DateTimePickerSheet::confirmDateTimePicker() {
    if (mode_ == 0 || mode_ == 1) {
        cal::DateTime m = model_->pickerFinalTime();
        recordHistory(cal::toEpochMs(m));
        if (onConfirm_) onConfirm_(m, mode_);
        emit finished(m);
        return;
    }
    if (mode_ == 2) {
        if (onConfirm_) onConfirm_(heldMoment_, 2);
        emit finished(model_->pickerFinalTime());
        return;
    }
    if (matchList_) return;
    const auto& p = openingPillars_;
    auto matches = findDatesByPillars(p[0] + p[1], p[2] + p[3], p[4] + p[5], p[6] + p[7], pickerNow().year,
                                      ctx_.preferences().readZiShiSetting());
    if (matches.empty()) {
        ui::showToast(this, QStringLiteral("查找范围内，没找到符合条件的日期"));
        return;
    }
    QPointer<DateTimePickerSheet> self(this);
    matchList_ = new PillarMatchList(this, matches, theme_.background, scale_, [self](std::optional<QString> text) {
        if (self && text) self->chooseMatch(*text);
    });
}

void DateTimePickerSheet::chooseMatch(const QString& text) {
    auto d = cal::parseDateTime(text.toStdString());
    if (!d) return;
    if (matchList_) static_cast<PillarMatchList*>(matchList_.data())->finish(std::nullopt);
    int64_t ms = cal::toEpochMs(*d);
    recordHistory(ms);
    if (onConfirm_) onConfirm_(*d, mode_);
    emit finished(std::nullopt);
}

DateTimePickerSheet* showDateTimePicker(QWidget* page, AppContext& ctx, const DatePickerBounds& bounds, int mode,
                                        DatePickerConfirm onConfirm, std::optional<DatePickerTheme> theme,
                                        std::function<void(std::optional<cal::DateTime>)> done) {
    double scale = ui::sizeFactor(ctx);
    auto* sheet = new DateTimePickerSheet(ctx, bounds, mode, std::move(onConfirm),
                                          theme ? *theme : datePickerTheme(ctx), scale);
    ui::BottomSheet::Options o;
    o.height = sheet->sheetHeight();
    auto* host = new ui::BottomSheet(page, sheet, o);
    auto result = std::make_shared<std::optional<cal::DateTime>>();
    QObject::connect(sheet, &DateTimePickerSheet::finished, host, [host, result](std::optional<cal::DateTime> r) {
        *result = r;
        host->closeSheet();
    });
    QObject::connect(host, &ui::Overlay::closed, host, [result, done = std::move(done)] {
        if (done) done(*result);
    });
    return sheet;
}

}  // namespace norvak
