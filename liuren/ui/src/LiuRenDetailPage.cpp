#include "liuren_ui/LiuRenDetailPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextDocumentFragment>
#include <QTextStream>
#include <QVBoxLayout>

#include "calendar/ganzhi.h"
#include "cases/BijiController.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/RegionPicker.h"
#include "calendarui/SolarTime.h"
#include "calendarviews/ChartHeader.h"
#include "calendarviews/ShenShaPanel.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/PageParts.h"
#include "chartkit/ChartActions.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PanelVeil.h"
#include "liuren/shensha.h"
#include "liuren_ui/LessonExplanationSheet.h"
#include "liuren_ui/LiuRenChartBody.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::liurenui {
namespace {

const QColor kAccentRed{0xA1, 0x2B, 0x10};
const QColor kGreyText{0x9E, 0x9E, 0x9E};

QString q(const std::string& s) { return QString::fromStdString(s); }
QString branchQ(int i) { return q(std::string(cal::earthlyBranches()[std::size_t(cal::mod(i, 12))])); }

const QStringList& genderNames() {
    static const QStringList names{QStringLiteral("性别"), QStringLiteral("男命"), QStringLiteral("女命")};
    return names;
}
const QStringList& benMingNames() {
    static const QStringList names{QStringLiteral("本命"), QStringLiteral("子岁"), QStringLiteral("丑岁"),
                                   QStringLiteral("寅岁"), QStringLiteral("卯岁"), QStringLiteral("辰岁"),
                                   QStringLiteral("巳岁"), QStringLiteral("午岁"), QStringLiteral("未岁"),
                                   QStringLiteral("申岁"), QStringLiteral("酉岁"), QStringLiteral("戌岁"),
                                   QStringLiteral("亥岁")};
    return names;
}
// The pillar list as the calendar's record (a cast by given pillars fills only some of its items).
cal::ChartDateInfo dateInfoOf(const liuren::PillarList& list) {
    cal::ChartDateInfo info{};
    for (std::size_t i = 0; i < list.size() && i < info.size(); ++i) info[i] = list[i];
    return info;
}

}  // namespace

LiuRenDetailPage::LiuRenDetailPage(AppContext& ctx, LiuRenPageArgs args, cases::BijiController* cases,
                                   std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), cases_(cases), now_(std::move(now)) {
    const auto& prefs = ctx_.preferences();
    // The page has no time-source choice of its own: it opens on the clock, as the forms' rows do, and
    // only a place confirmed on its 地区 row moves the moment it casts.
    initLiuRenPage(s_, args, now_(), prefs.readZiShiSetting(), prefs.get(settings::isDunGan));
    chartkit::CaseSaveFlow::Method method;
    method.dataType = 2;
    method.caseInfo = [this] { return s_.chart.caseRecord.toJson(); };
    method.question = [this] { return s_.question; };
    method.judgement = [this] { return s_.judgement; };
    method.showTexts = [this](const std::string& q, const std::string& j) {
        s_.question = q;
        s_.judgement = j;
        frame_->showNotes();
    };
    saveFlow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases_, std::move(method));
    chartkit::ChartPageFrame::Options frame;
    frame.navigated = s_.isNavigated;
    frame.title = QStringLiteral("六壬排盘");
    frame.band = {180, QStringLiteral("paramPanel"), false};
    frame.routedBandHeight = 60;  // on its route the panel gives way to an empty strip, as on the other pages
    frame.question = {QStringLiteral("所问之事"), 250, 1, 20};
    frame.judgement = {QStringLiteral("背景,断语,反馈"), 500, 1, 50};
    frame_ = new chartkit::ChartPageFrame(ctx_, this, frame);
    frame_->bindNotes(&s_.question, &s_.judgement);
    panel_ = frame_->band();
    if (panel_) buildPanel(panel_);
    buildResult();
    refresh();
    if (s_.caseId != 0) startReopen();
}

QPlainTextEdit* LiuRenDetailPage::questionField() const { return frame_->question()->editor(); }
QPlainTextEdit* LiuRenDetailPage::judgementField() const { return frame_->judgement()->editor(); }
QWidget* LiuRenDetailPage::resultArea() const { return frame_->result(); }

void LiuRenDetailPage::buildPanel(QWidget* host) {
    const AppTheme& t = ctx_.theme();
    const chartkit::ParameterBand band = chartkit::parameterBand(ctx_, host);
    QWidget* locked = band.locked;

    auto* g1 = chartkit::bandColumn(ctx_, locked, 20, 5);
    auto* g1c = static_cast<QVBoxLayout*>(g1->layout());
    placeRow_ = new TapRow(ctx_, QStringLiteral("地区"), [this] {
        auto& base = BaseController::of(ctx_);
        showRegionSheet(this, ctx_, base.cityName(), [this](const cal::PlaceRecord& place) { onPlaceConfirmed(place); });
    }, g1);
    dateRow_ = new TapRow(ctx_, QStringLiteral("时间"), [this] {
        tapCastDate(s_);
        DatePickerBounds bounds;
        bounds.current = s_.castDate;
        showDateTimePicker(this, ctx_, bounds, s_.pickerMode,
                           [this](const cal::DateTime& m, int mode) { onDateConfirmed(m, mode); }, datePickerTheme(ctx_));
    }, g1);
    pillarRow_ = new TapRow(ctx_, QStringLiteral("干支"), [this] {
        tapGivenPillars(s_);
        const auto& sp = s_.shownPillars;
        showGanZhiSheet(this, new FivePillarSheet(ctx_, sp[0], sp[1], sp[2], sp[3], sp[4],
                                                  [this](int yb, int mb, int ds, int db, int hb) {
                                                      confirmGivenPillars(s_, {yb, mb, ds, db, hb});
                                                      refresh();
                                                  }));
    }, g1);
    g1c->addWidget(placeRow_);
    g1c->addWidget(dateRow_);
    g1c->addWidget(pillarRow_);
    g1c->addStretch(1);

    auto* g2 = chartkit::bandColumn(ctx_, locked, 5, 5, 4);
    auto* g2c = static_cast<QVBoxLayout*>(g2->layout());
    auto* shRow = new QHBoxLayout;
    auto* shLabel = new QLabel(QStringLiteral("涉害"), g2);
    shLabel->setFont(ui::uiFont(ctx_, 16, QFont::Bold));
    shRow->addWidget(shLabel);
    shRow->addSpacing(ui::px(ctx_, 10));
    auto radio = [&](int value, const QString& label) {
        ui::RadioRow::Options o;
        o.value = value;
        o.groupValue = s_.chart.shehai;
        o.label = label;
        o.onChanged = [this](int v) {
            selectSheHai(s_, v);
            ctx_.preferences().set(settings::shehaiType, v);
            refresh();
        };
        return new ui::RadioRow(ctx_, o, g2);
    };
    shehai1_ = radio(1, QStringLiteral("涉害法"));
    shehai2_ = radio(2, QStringLiteral("孟仲法"));
    shRow->addWidget(shehai1_);
    shRow->addSpacing(ui::px(ctx_, 20));
    shRow->addWidget(shehai2_);
    shRow->addStretch(1);
    g2c->addLayout(shRow);

    auto* liveRow = new QHBoxLayout;
    auto* liveLabel = new QLabel(QStringLiteral("活时"), g2);
    liveLabel->setFont(ui::uiFont(ctx_, 16, QFont::Bold));
    liveHour_ = new QLineEdit(g2);
    liveHour_->setPlaceholderText(QStringLiteral("数字"));
    liveHour_->setMaxLength(5);
    liveHour_->setFrame(false);
    liveHour_->setFont(ui::uiFont(ctx_, 16));
    liveHour_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;}").arg(t.scheme.primary.name()));
    liveHour_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), liveHour_));
    liveHour_->installEventFilter(this);
    connect(liveHour_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setLiveHourText(s_, text.toStdString()); });
    connect(liveHour_, &QLineEdit::textEdited, this, [this] { focusLiveHour(s_); });
    auto* liveBox = new QWidget(g2);
    auto* liveBoxRow = new QHBoxLayout(liveBox);
    liveBoxRow->setContentsMargins(0, 0, 0, 0);
    liveBoxRow->addWidget(liveLabel);
    liveBoxRow->addSpacing(ui::px(ctx_, 10));
    liveBoxRow->addWidget(liveHour_, 1);
    monthRow_ = new TapRow(ctx_, QStringLiteral("月将"), [this] {
        showGanZhiSheet(this, new BranchSheet(ctx_, s_.chart.monthGeneralIndex,
                                              [this](int branch) { onMonthGeneralConfirmed(branch); }));
    }, g2);
    liveRow->addWidget(liveBox, 1);
    liveRow->addSpacing(ui::px(ctx_, 4));
    liveRow->addWidget(monthRow_, 1);
    g2c->addLayout(liveRow);

    auto querentPicker = [this](int which) {
        const int g = which == 2 ? s_.genderIndex2 : s_.genderIndex1;
        const int b = which == 2 ? s_.benMingIndex2 : s_.benMingIndex1;
        showGanZhiSheet(this, new BenMingSheet(ctx_, g, b, [this, which](int gender, int benMing) {
            confirmQuerent(s_, which, gender, benMing);
            refresh();
        }));
    };
    auto* qRow = new QHBoxLayout;
    querent1_ = new TapRow(ctx_, QStringLiteral("卦主一"), [querentPicker] { querentPicker(1); }, g2);
    querent2_ = new TapRow(ctx_, QStringLiteral("卦主二"), [querentPicker] { querentPicker(2); }, g2);
    qRow->addWidget(querent1_, 1);
    qRow->addSpacing(ui::px(ctx_, 4));
    qRow->addWidget(querent2_, 1);
    g2c->addLayout(qRow);
    g2c->addStretch(1);

    band.lockedRow->addWidget(g1, 3);
    band.lockedRow->addWidget(g2, 4);
    panelCover_ = new chartkit::PanelVeil(locked);

    auto* g3 = new QWidget(host);
    auto* g3c = new QVBoxLayout(g3);
    g3c->setContentsMargins(ui::px(ctx_, 20), 0, ui::px(ctx_, 20), 0);
    g3c->setSpacing(ui::px(ctx_, 10));
    g3c->addStretch(1);
    auto* cast = chartkit::pageButton(ctx_, QStringLiteral("立即起课"), true, [this] { castNow(); });
    cast->setObjectName(QStringLiteral("castButton"));
    auto* reset = chartkit::pageButton(ctx_, QStringLiteral("重置"), false, [this] { this->reset(); });
    reset->setObjectName(QStringLiteral("resetButton"));
    g3c->addWidget(cast);
    g3c->addWidget(reset);
    g3c->addStretch(1);

    band.row->addWidget(locked, 7);
    band.row->addWidget(g3, 2);
}

void LiuRenDetailPage::buildResult() {
    const AppTheme& t = ctx_.theme();
    QWidget* area = frame_->result();
    QHBoxLayout* row = frame_->resultRow();

    auto* left = new QWidget(area);
    auto* lc = new QVBoxLayout(left);
    lc->setContentsMargins(ui::px(ctx_, 10), ui::px(ctx_, 10), ui::px(ctx_, 10), ui::px(ctx_, 10));
    lc->setSpacing(ui::px(ctx_, 4));
    auto label = [&](double pt) {
        auto* l = new QLabel(left);
        l->setFont(ui::uiFont(ctx_, pt));
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        return l;
    };
    // The four-pillar block is rebuilt on every refresh (it draws what it is given and keeps nothing),
    // always into this slot so that it stays at the top of the column.
    headerSlot_ = new QWidget(left);
    auto* slotColumn = new QVBoxLayout(headerSlot_);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    shensha_ = new calview::ShenShaPanel(ctx_, dateInfoOf(s_.chart.pillarList), 0, left);
    line3_ = label(15);
    lc->addWidget(headerSlot_);
    lc->addWidget(shensha_);
    lc->addWidget(line3_);
    body_ = new LiuRenChartBody(ctx_, t, *s_.chart.lesson, left);
    lc->addWidget(body_, 0, Qt::AlignHCenter);
    auto* linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(ui::px(ctx_, 12), 0, 0, 0);
    auto* link = ui::AppButton::withText(QStringLiteral("点击查看直指"), ui::uiFont(ctx_, 16), t.scheme.primary,
                                         [this] { openLessonSheet(); });
    link->setObjectName(QStringLiteral("zhiZhiLink"));
    link->setCursor(Qt::PointingHandCursor);
    pattern_ = label(16);
    linkRow->addWidget(link);
    linkRow->addSpacing(ui::px(ctx_, 20));
    linkRow->addWidget(pattern_, 1);
    lc->addLayout(linkRow);
    lc->addStretch(1);

    row->addWidget(left, 6);
    row->addWidget(frame_->notesColumn(160, 16, [this] { save(); }, [this] { copyText(); }), 4);
    frame_->setChartParts({left});
}

bool LiuRenDetailPage::eventFilter(QObject* o, QEvent* e) {
    // Only the user's focusing selects the live hour; the window's first focus on showing does not.
    if (o == liveHour_ && e->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason)
        focusLiveHour(s_);
    return QWidget::eventFilter(o, e);
}

void LiuRenDetailPage::refresh() {
    const AppTheme& t = ctx_.theme();
    const auto& p = s_.chart.pillarList;
    const QString primary = t.scheme.primary.name();
    const QString text = ui::themeTextColor(t).name();
    rebuildHeader();
    shensha_->setDateInfo(dateInfoOf(p));
    QString l3;
    auto querentText = [&](const char* name, const liuren::NianMingRow& r) {
        const QString grey = kGreyText.name();
        return QStringLiteral("<span style='color:%1'>%2 <span style='color:%3'>%4</span>&nbsp;&nbsp;本命 "
                              "<span style='color:%3'>%5</span>&nbsp;&nbsp;行年 <span style='color:%3'>%6</span></span>")
            .arg(text, QString::fromUtf8(name), grey, q(r[0]), q(r[1]), q(r[2]));
    };
    if (!s_.chart.nianMingRow1[0].empty()) l3 += querentText("卦主一", s_.chart.nianMingRow1);
    if (!s_.chart.nianMingRow2[0].empty()) {
        if (!l3.isEmpty()) l3 += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
        l3 += querentText("卦主二", s_.chart.nianMingRow2);
    }
    if (!s_.reopenProblem.empty())
        l3 += QStringLiteral("<br><span style='color:%1'>%2</span>")
                  .arg(t.scheme.error.name(), q(s_.reopenProblem).toHtmlEscaped());
    line3_->setText(l3);
    line3_->setVisible(!l3.isEmpty());
    if (s_.chart.lesson) body_->setLesson(t, *s_.chart.lesson);
    pattern_->setText(QStringLiteral("<span style='color:%1'>课体</span>&nbsp;&nbsp;<span style='color:#9E9E9E'>%2</span>")
                          .arg(text, q(s_.lessonPatternText).toHtmlEscaped()));
    frame_->showNotes();

    if (panel_) {
        placeRow_->setValue(q(cal::placeText(BaseController::of(ctx_).cityName())));
        dateRow_->setValue(q(chartkit::formatChartDateTime(s_.castDate)));
        pillarRow_->setValue(q(s_.givenPillarText));
        monthRow_->setValue(branchQ(s_.chart.monthGeneralIndex));
        querent1_->setValue(genderNames()[s_.genderIndex1] + QLatin1Char(' ') + benMingNames()[s_.benMingIndex1]);
        querent2_->setValue(genderNames()[s_.genderIndex2] + QLatin1Char(' ') + benMingNames()[s_.benMingIndex2]);
        shehai1_->setGroupValue(s_.chart.shehai);
        shehai2_->setGroupValue(s_.chart.shehai);
        if (liveHour_->text().toStdString() != s_.liveHourText) liveHour_->setText(q(s_.liveHourText));
        panelCover_->setLocked(s_.resultShown);
    }
    frame_->showResult(s_.resultShown || s_.isNavigated);
    frame_->showCaseRefusal(s_);
}

void LiuRenDetailPage::rebuildHeader() {
    const AppTheme& t = ctx_.theme();
    const auto& p = s_.chart.pillarList;
    auto item = [&](std::size_t i) { return i < p.size() ? q(p[i]) : QString(); };
    const QString text = ui::themeTextColor(t).name();

    auto* trailing = new QWidget;
    auto* lines = new QVBoxLayout(trailing);
    lines->setContentsMargins(ui::px(ctx_, 10), 0, 0, 0);
    lines->setSpacing(ui::px(ctx_, 4));
    // A chart of given pillars has no moment of its own.
    momentLine_ = new QLabel(s_.chart.castType == liuren::kCastByPillars ? QString() : q(chartkit::formatChartDateTime(s_.castDate)),
                             trailing);
    momentLine_->setFont(ui::uiFont(ctx_, 16));
    momentLine_->setStyleSheet(QStringLiteral("color:%1").arg(text));
    infoLine_ = new QLabel(trailing);
    infoLine_->setFont(ui::uiFont(ctx_, 15));
    infoLine_->setTextFormat(Qt::RichText);
    infoLine_->setText(QStringLiteral("<span style='color:%1'>旬空 <span style='color:%2'>%3</span>&nbsp;&nbsp;旬首 "
                                      "<span style='color:%2'>%4</span>&nbsp;&nbsp;月将 <span style='color:%2'>%5</span>"
                                      "&nbsp;&nbsp;&nbsp;%6</span>")
                           .arg(text, calview::chartHeaderValueColour(t, kAccentRed).name(), item(10), item(18),
                                branchQ(s_.chart.monthGeneralIndex),
                                q(s_.chart.castTypeLabel).toHtmlEscaped()));
    lines->addStretch(1);
    lines->addWidget(momentLine_);
    lines->addWidget(infoLine_);
    lines->addStretch(1);

    const QColor panel = calview::chartHeaderPanelColour(t);
    auto* fresh = new calview::ChartHeader(ctx_, dateInfoOf(p), panel, true, t.scheme.primary, trailing, {}, headerSlot_);
    if (header_) delete header_;
    header_ = fresh;
    headerSlot_->layout()->addWidget(header_);
}

QString LiuRenDetailPage::headerText() const {
    QStringList pillars;
    for (int i = 0; i < 4; ++i) {
        const QStringList parts = header_->pillarTexts(i);  // stem-branch, unit, void pair, 空
        pillars << parts.value(0) + parts.value(1) + QLatin1Char(' ') + parts.value(2) + parts.value(3);
    }
    auto plain = [](const QLabel* l) {
        QString t = l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        return t.replace(QChar(0x00A0), QLatin1Char(' '));
    };
    return QStringList{pillars.join(QLatin1Char(' ')), plain(momentLine_), plain(infoLine_), plain(line3_)}.join(
        QLatin1Char('\n'));
}
QString LiuRenDetailPage::patternLineText() const { return pattern_->text(); }
bool LiuRenDetailPage::panelLocked() const { return panelCover_ && s_.resultShown; }

void LiuRenDetailPage::castNow() {
    const auto& prefs = ctx_.preferences();
    if (auto failure = castLiuRenFromPage(s_, prefs.readZiShiSetting(), prefs.get(settings::isDunGan))) {
        toast(q(*failure));
        return;
    }
    refresh();
}

void LiuRenDetailPage::reset() {
    const auto& prefs = ctx_.preferences();
    auto& base = BaseController::of(ctx_);
    base.saveTimeCorrections(cal::defaultTimeCorrections());
    base.savePlace(cal::defaultPlace());
    resetLiuRenPage(s_, now_(), prefs.readZiShiSetting());
    refresh();
}

void LiuRenDetailPage::onPlaceConfirmed(const cal::PlaceRecord& place) {
    // Always from the clock moment: a second confirmation does not correct the corrected time.
    shiftCastDate(s_, BaseController::of(ctx_).applyPlace(place, s_.clockDate));
    refresh();
}

void LiuRenDetailPage::onDateConfirmed(const cal::DateTime& m, int mode) {
    confirmCastDate(s_, m, mode, ctx_.preferences().readZiShiSetting());
    // The corrections follow the new date; the cast stays at the chosen clock time.
    (void)BaseController::of(ctx_).updateForDate(m);
    refresh();
}

void LiuRenDetailPage::onMonthGeneralConfirmed(int branch) {
    confirmMonthGeneral(s_, branch);
    refresh();
}

void LiuRenDetailPage::copyText() { chartkit::copyChartText(this, liuRenCopyText(s_), 1000); }

void LiuRenDetailPage::toast(const QString& text) { ui::showToast(this, text); }

void LiuRenDetailPage::save() { saveFlow_->save(); }
bool LiuRenDetailPage::saveInFlight() const { return saveFlow_->inFlight(); }

void LiuRenDetailPage::startReopen() {
    saveFlow_->reopen(
        [this](const records::CaseRecord& c) {
            const auto& prefs = ctx_.preferences();
            return applyReopenedCase(s_, c, prefs.readZiShiSetting(), prefs.get(settings::isDunGan));
        },
        [this] { refresh(); });
}

LessonExplanationSheet* LiuRenDetailPage::openLessonSheet() {
    if (!s_.displayCopy) return nullptr;
    auto* content = new LessonExplanationSheet(ctx_, s_.chart.pillarList, s_.displayCopy->siKe);
    ui::BottomSheet::Options o;
    o.topRadius = ui::px(ctx_, 10);
    o.height = std::min(ui::px(ctx_, 700), std::max(200, height() - ui::px(ctx_, 40)));
    auto* sheet = new ui::BottomSheet(this, content, o);
    sheet_ = sheet;
    connect(content, &LessonExplanationSheet::closeRequested, sheet, &ui::BottomSheet::closeSheet);
    connect(sheet, &ui::Overlay::closed, this, [this] {
        if (auto* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    });
    return content;
}

}  // namespace norvak::liurenui
