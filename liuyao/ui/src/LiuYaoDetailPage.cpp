/*
 * Builds the chart page and ties its widgets to one page state, s_. Input handlers change s_
 * through free functions, then call refresh(), which redraws the widgets from it; coin ticks take
 * the shorter path through refreshCoins(). The constructor fills s_ before it builds any widget,
 * because the builders read from it, and it builds both areas before the first refresh. The input
 * strip exists only when the frame supplies a band, so code touching its widgets checks for it
 * first. Once a chart is shown, the input handlers return early until a reset, while the place and
 * time corrections live in a controller shared with other pages.
 */
#include "liuyao_ui/LiuYaoDetailPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/RegionPicker.h"
#include "calendarui/SolarTime.h"
#include "calendarviews/ChartHeader.h"
#include "calendarviews/ShenShaPanel.h"
#include "cases/BijiController.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/ChartActions.h"
#include "chartkit/PageParts.h"
#include "chartkit/PanelVeil.h"
#include "chartkit/TapRow.h"
#include "liuyao_ui/CoinShaker.h"
#include "liuyao_ui/HexagramViews.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::liuyaoui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The page's date list as the calendar's record (a cast by chosen stems and branches fills 20 items).
cal::ChartDateInfo dateInfoOf(const std::vector<std::string>& list) {
    // Value-initialised, so a list shorter than the record leaves its remaining items empty. A
    // longer list is cut at the record's size.
    cal::ChartDateInfo info{};
    for (std::size_t i = 0; i < list.size() && i < info.size(); ++i) info[i] = list[i];
    return info;
}

// Turns a flag list of unknown length into exactly six entries. A short list is padded with zeros,
// so {0, 1} becomes {0, 1, 0, 0, 0, 0}, and entries past the sixth are ignored.
std::array<int, 6> movingLinesOf(const std::vector<int>& flags) {
    std::array<int, 6> out{};
    for (std::size_t i = 0; i < 6 && i < flags.size(); ++i) out[i] = flags[i];
    return out;
}

}  // namespace

// The order here matters: the state is initialised first, then the save flow and coin shaker that
// work on it, then the frame and its two areas, and last the first refresh. Moving a builder ahead
// of initLiuYaoPage would make it read an unset chart.
LiuYaoDetailPage::LiuYaoDetailPage(AppContext& ctx, LiuYaoPageArgs args, cases::BijiController* cases,
                                   std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), cases_(cases), now_(std::move(now)) {
    // The place store is shared by every chart page and form; the first one registers it.
    (void)BaseController::of(ctx_);
    // Set before initLiuYaoPage so that the log sink is already in place when the opening state is
    // prepared.
    s_.castLog = [](const std::string& line) { logValue(line); };
    initLiuYaoPage(s_, args, now_(), isZiShi());
    chartkit::CaseSaveFlow::Method method;
    method.dataType = 1;
    // These callbacks read s_ when they are called, not now, so a save takes the chart and texts
    // as they stand at that moment.
    method.caseInfo = [this] { return s_.chart.caseRecord.toJson(); };
    method.question = [this] { return s_.question; };
    method.judgement = [this] { return s_.notes; };
    // frame_ does not exist yet at this point. The callback may name it because it reads the
    // member only when it runs, so it must not be called before the frame is made below.
    method.showTexts = [this](const std::string& q, const std::string& j) {
        s_.question = q;
        s_.notes = j;
        frame_->showNotes();
    };
    saveFlow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases_, std::move(method));
    // The shaker is handed the coin state inside s_, the same state refreshCoins() reads the faces
    // from, so a tick needs nothing copied back before the redraw.
    shaker_ = new CoinShaker(s_.coins, this);
    connect(shaker_, &CoinShaker::ticked, this, [this] { refreshCoins(); });
    // The throw is recorded before the redraw because refreshCoins() takes the slot texts from
    // s_.throwLabels; the other way round, the newest throw would stay unseen until the next
    // redraw.
    connect(shaker_, &CoinShaker::thrown, this, [this](int n) {
        recordThrowName(s_, n);
        refreshCoins();
    });

    chartkit::ChartPageFrame::Options frame;
    // Taken from the initialised state, which is one more reason initLiuYaoPage has to come first.
    frame.navigated = s_.isNavigated;
    frame.title = QStringLiteral("六爻排盘");
    frame.band = {240, QStringLiteral("parameterStrip"), false};
    frame.routedBandHeight = 60;
    frame.question = {QStringLiteral("所问之事"), kQuestionMaxLength, 1, 10};
    frame.judgement = {QStringLiteral("背景,断语,反馈"), kNotesMaxLength, 1, 25};
    frame_ = new chartkit::ChartPageFrame(ctx_, this, frame);
    // The frame gets pointers to the two strings in s_, so they have to stay at the same address
    // for as long as the frame uses them.
    frame_->bindNotes(&s_.question, &s_.notes);
    strip_ = frame_->band();
    // Without a band the strip's widgets are never made. refresh(), refreshCoins() and
    // panelLocked() allow for that.
    if (strip_) buildStrip(strip_);
    buildResult();
    // Another page or form may move the shared place; the 地区 row follows it.
    connect(&BaseController::of(ctx_), &BaseController::changed, this, [this] { refresh(); });
    ui::dismissKeyboardOnTap(this);
    refresh();
    // A case id of 0 means there is no stored case to load. Otherwise the page has already been
    // drawn once from its initial state, and the second callback redraws it after the record has
    // been applied.
    if (s_.caseId != 0)
        saveFlow_->reopen([this](const records::CaseRecord& c) { return applyReopenedCase(s_, c, isZiShi()); },
                          [this] { refresh(); });
}

// Read from the preferences at each use and not cached, so a changed setting takes effect at the
// next cast, reset or date confirmation.
bool LiuYaoDetailPage::isZiShi() const { return ctx_.preferences().readZiShiSetting(); }

QPlainTextEdit* LiuYaoDetailPage::questionField() const { return frame_->question()->editor(); }
QPlainTextEdit* LiuYaoDetailPage::notesField() const { return frame_->judgement()->editor(); }
QWidget* LiuYaoDetailPage::resultArea() const { return frame_->result(); }

// Lays the strip out with stretch 8 for the lockable panels and 2 for the buttons. The two panels
// share their part 4 to 4, so each gets about 40 percent of the width and the buttons about 20.
void LiuYaoDetailPage::buildStrip(QWidget* strip) {
    const AppTheme& t = ctx_.theme();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The parameter and mode panels lock together under one veil once a chart is cast.
    auto* locked = new QWidget(strip);
    locked->setObjectName(QStringLiteral("lockedPanels"));
    ui::fillBackground(locked, t.scheme.primaryContainer);
    auto* lockedRow = new QHBoxLayout(locked);
    lockedRow->setContentsMargins(0, 0, 0, 0);
    lockedRow->setSpacing(0);

    auto* params = new QWidget(locked);
    auto* pc = new QVBoxLayout(params);
    pc->setContentsMargins(ui::px(ctx_, 20), ui::px(ctx_, 24), ui::px(ctx_, 10), ui::px(ctx_, 8));
    pc->setSpacing(0);
    placeRow_ = new chartkit::TapRow(ctx_, QStringLiteral("地区："), [this] { openPlacePicker(); }, params);
    dateRow_ = new chartkit::TapRow(ctx_, QStringLiteral("时间："), [this] { openDatePicker(); }, params);
    ganZhiRow_ = new chartkit::TapRow(ctx_, QStringLiteral("干支："), [this] { openGanZhiPicker(); }, params);
    pc->addWidget(placeRow_);
    pc->addWidget(dateRow_);
    pc->addWidget(ganZhiRow_);
    auto* qRow = new QHBoxLayout;
    qRow->setSpacing(ui::px(ctx_, 4));
    querent1_ = new chartkit::TapRow(ctx_, QStringLiteral("卦主一："), [this] { openQuerentPicker(1); }, params);
    querent2_ = new chartkit::TapRow(ctx_, QStringLiteral("卦主二："), [this] { openQuerentPicker(2); }, params);
    qRow->addWidget(querent1_, 1);
    qRow->addWidget(querent2_, 1);
    pc->addLayout(qRow);
    pc->addStretch(1);

    lockedRow->addWidget(params, 4);
    lockedRow->addWidget(buildModePanel(locked), 4);
    // Made after both panels because Qt stacks later siblings above earlier ones, which puts the
    // veil on top of the controls it covers.
    veil_ = new chartkit::PanelVeil(locked);

    // The buttons are children of the strip and not of the locked widget, so 重置 can still be
    // reached while the veil is on.
    auto* actions = new QWidget(strip);
    auto* ac = new QVBoxLayout(actions);
    ac->setContentsMargins(ui::px(ctx_, 8), 0, ui::px(ctx_, 8), 0);
    ac->setSpacing(ui::px(ctx_, 10));
    castButton_ = chartkit::pageButton(ctx_, QStringLiteral("立即起卦"), true, [this] { castNow(); });
    castButton_->setObjectName(QStringLiteral("castButton"));
    auto* resetButton = chartkit::pageButton(ctx_, QStringLiteral("重置"), false, [this] { reset(); });
    resetButton->setObjectName(QStringLiteral("resetButton"));
    ac->addStretch(1);
    ac->addWidget(castButton_);
    ac->addWidget(resetButton);
    ac->addStretch(1);

    row->addWidget(locked, 8);
    row->addWidget(actions, 2);
}

// Builds the two mode buttons and a stack with one page per mode. The colours and page set here
// are only a start: refresh() picks both from s_.coinMode.
QWidget* LiuYaoDetailPage::buildModePanel(QWidget* parent) {
    const AppTheme& t = ctx_.theme();
    auto* panel = new QWidget(parent);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(ui::px(ctx_, 20), 0, 0, 0);
    row->setSpacing(ui::px(ctx_, 4));
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(ui::px(ctx_, 10));
    linesModeButton_ = new calview::VerticalCaptionButton(
        ctx_, {QStringLiteral("指"), QStringLiteral("定"), QStringLiteral("起"), QStringLiteral("卦")},
        [this] { chooseMode(false); }, t.scheme.primary, panel);
    coinModeButton_ = new calview::VerticalCaptionButton(
        ctx_, {QStringLiteral("模"), QStringLiteral("拟"), QStringLiteral("摇"), QStringLiteral("卦")},
        [this] { chooseMode(true); }, kHiddenColour, panel);
    for (auto* b : {linesModeButton_, coinModeButton_}) b->setFixedWidth(ui::px(ctx_, 30));
    buttons->addStretch(1);
    buttons->addWidget(linesModeButton_);
    buttons->addWidget(coinModeButton_);
    buttons->addStretch(1);
    row->addLayout(buttons);

    modeStack_ = new QStackedWidget(panel);
    // One fixed width for both pages keeps the panel from shifting when the mode changes.
    modeStack_->setFixedWidth(ui::px(ctx_, 360));
    // The 指定起卦 line picker.
    linePicker_ = new QWidget(modeStack_);
    linePicker_->setObjectName(QStringLiteral("linePicker"));
    ui::fillBackground(linePicker_, t.scheme.primaryContainer);
    auto* lc = new QVBoxLayout(linePicker_);
    lc->setContentsMargins(0, ui::px(ctx_, 10), 0, 0);
    lc->setSpacing(0);
    // Rows run from the top line down, and the row number is also the index into s_.yaoArr and
    // s_.dyTagArr. Index 0 is therefore 上爻 and index 5 is 初爻; a tap on the bottom row calls the
    // toggle with 5. Reordering the labels alone would make rows show and change the wrong line.
    static const char* labels[6] = {"上爻", "五爻", "四爻", "三爻", "二爻", "初爻"};
    for (int i = 0; i < 6; ++i) {
        LineToggleRow::Options o;
        o.label = QString::fromUtf8(labels[i]);
        o.lineColour = themeTextColour(t);
        o.highlightColour = t.scheme.primary;
        // The index is captured by value because the handler runs long after the loop variable is
        // gone. The handler changes only the state; the row itself is repainted by setLine() in
        // refresh().
        o.onLineTap = [this, i] {
            if (s_.chartShown) return;  // locked under the veil
            toggleLineYang(s_, i);
            refresh();
        };
        o.onMovingTap = [this, i] {
            if (s_.chartShown) return;
            toggleLineMoving(s_, i);
            refresh();
        };
        lineRows_[std::size_t(i)] = new LineToggleRow(ctx_, o, linePicker_);
        lc->addWidget(lineRows_[std::size_t(i)], 0, Qt::AlignHCenter);
    }
    lc->addStretch(1);
    modeStack_->addWidget(linePicker_);

    // The coin area.
    coinArea_ = new QWidget(modeStack_);
    coinArea_->setObjectName(QStringLiteral("coinArea"));
    auto* cc = new QVBoxLayout(coinArea_);
    cc->setContentsMargins(0, ui::px(ctx_, 10), 0, 0);
    cc->setSpacing(0);
    coinRow_ = new CoinRow(ctx_, 54, [this] { tapCoins(); }, coinArea_);
    cc->addWidget(coinRow_);
    auto* hint = new QLabel(QStringLiteral("点击铜钱开始摇卦，每次 2 秒后自动停止，再点击开始下一卦。"), coinArea_);
    hint->setWordWrap(true);
    hint->setFont(ui::uiFont(ctx_, 14));
    hint->setStyleSheet(QStringLiteral("color:%1").arg(kHiddenColour.name()));
    hint->setContentsMargins(ui::px(ctx_, 40), ui::px(ctx_, 10), ui::px(ctx_, 40), ui::px(ctx_, 10));
    cc->addWidget(hint);
    cc->addSpacing(ui::px(ctx_, 10));
    static const char* slotNames[6] = {"第一次：", "第二次：", "第三次：", "第四次：", "第五次：", "第六次："};
    const QColor text = ui::themeTextColor(t);
    for (int line = 0; line < 3; ++line) {
        auto* r = new QHBoxLayout;
        r->setSpacing(0);
        r->addStretch(1);
        for (int k = 0; k < 2; ++k) {
            // Numbers the slots left to right, then down: row 1, column 0 gives 2 * 1 + 0 = 2,
            // which is 第三次. The same index is used for s_.throwLabels in refreshCoins().
            const int i = 2 * line + k;
            auto* name = new QLabel(QString::fromUtf8(slotNames[i]), coinArea_);
            name->setFont(ui::uiFont(ctx_, 16));
            name->setStyleSheet(QStringLiteral("color:%1").arg(text.name()));
            // Left empty here; refreshCoins() fills it from the recorded throws.
            auto* value = new QLabel(coinArea_);
            value->setFont(ui::uiFont(ctx_, 16));
            value->setStyleSheet(QStringLiteral("color:%1").arg(kHiddenColour.name()));
            throwSlots_[std::size_t(i)] = value;
            r->addWidget(name);
            r->addWidget(value);
            if (k == 0) r->addSpacing(ui::px(ctx_, 30));
        }
        r->addStretch(1);
        cc->addLayout(r);
        if (line < 2) cc->addSpacing(ui::px(ctx_, 10));
    }
    cc->addStretch(1);
    modeStack_->addWidget(coinArea_);
    row->addWidget(modeStack_);
    row->addStretch(1);
    return panel;
}

// Runs once and creates the result widgets that refresh() later updates in place. It must come
// before the first refresh, which uses the ShenSha panel, the querent line and the chart block
// without checking that they exist.
void LiuYaoDetailPage::buildResult() {
    const AppTheme& t = ctx_.theme();
    const QColor text = ui::themeTextColor(t);
    QWidget* area = frame_->result();
    QHBoxLayout* row = frame_->resultRow();

    // Left: the header box above the chart box, scrolling should a small window not hold them.
    auto* leftScroll = new QScrollArea(area);
    leftScroll->setWidgetResizable(true);
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* left = new QWidget;
    ui::fillBackground(left, t.scheme.primaryContainer);
    leftScroll->setWidget(left);
    auto* lc = new QVBoxLayout(left);
    lc->setContentsMargins(ui::px(ctx_, 10), ui::px(ctx_, 10), ui::px(ctx_, 10), ui::px(ctx_, 10));
    lc->setSpacing(int(ctx_.screen().h(4)));
    // Only an empty holder for now. rebuildHeader() puts the header in it, and the holder keeps
    // the header's place at the top of the column when that widget is replaced.
    headerSlot_ = new QWidget(left);
    auto* slotColumn = new QVBoxLayout(headerSlot_);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    lc->addWidget(headerSlot_);
    shensha_ = new calview::ShenShaPanel(ctx_, dateInfoOf(s_.chart.dateInfo), 0, left);
    lc->addWidget(shensha_);
    querentLine_ = new QLabel(left);
    querentLine_->setFont(ui::uiFont(ctx_, 16));
    // Rich text lets one label carry several colours: names in the text colour, values in grey and
    // a problem message in the error colour.
    querentLine_->setTextFormat(Qt::RichText);
    querentLine_->setWordWrap(true);
    lc->addWidget(querentLine_);
    lc->addSpacing(ui::px(ctx_, 10));
    HexagramChartBlock::Options bo{themeTextColour(t), s_.chart.isBianGua, t.scheme.primary,
                                   movingLinesOf(s_.chart.bianYaoArr)};
    block_ = new HexagramChartBlock(ctx_, s_.chart.mainRow, s_.chart.changedRow, bo, left);
    block_->setStyleSheet(QStringLiteral("color:%1").arg(text.name()));
    lc->addWidget(block_);
    lc->addStretch(1);

    row->addWidget(leftScroll, 6);
    row->addWidget(frame_->notesColumn(160, 16, [this] { save(); }, [this] { copyText(); }), 4);
    frame_->setChartParts({leftScroll});
}

// Brings the header in line with the current chart. The pillar widget is replaced only when its
// key differs, while the two text lines beside it are set on every call.
void LiuYaoDetailPage::rebuildHeader() {
    const AppTheme& t = ctx_.theme();
    const auto& c = s_.chart;
    const QString text = ui::themeTextColor(t).name();
    // The pillar block draws what it is given; it is made anew only when the chart's date changes. The
    // lines beside it are rewritten on every cast: a coin cast at the page's opening moment keeps the date
    // and changes only the mode.
    std::string key = std::to_string(c.timeType) + "|" + chartkit::formatChartDateTime(c.chartDateTime);
    // Every date item goes into the key, so a change in a single one forces a new header even when
    // the time type and the formatted moment are the same.
    for (const auto& item : c.dateInfo) key += "|" + item;
    // The null test covers the first call, when there is no header yet to compare with.
    if (!header_ || key != shownHeaderKey_) {
        shownHeaderKey_ = key;
        auto* trailing = new QWidget;
        auto* lines = new QVBoxLayout(trailing);
        lines->setContentsMargins(ui::px(ctx_, 10), 0, 0, 0);
        lines->setSpacing(ui::px(ctx_, 4));
        // Both label pointers move to the new widget before the old header is deleted, so the
        // setText calls further down write to the live labels.
        momentLine_ = new QLabel(trailing);
        momentLine_->setFont(ui::uiFont(ctx_, 16));
        momentLine_->setStyleSheet(QStringLiteral("color:%1").arg(text));
        voidLine_ = new QLabel(trailing);
        voidLine_->setFont(ui::uiFont(ctx_, 16));
        voidLine_->setTextFormat(Qt::RichText);
        lines->addStretch(1);
        lines->addWidget(momentLine_);
        lines->addWidget(voidLine_);
        lines->addStretch(1);
        const QColor panel = calview::chartHeaderPanelColour(t);
        auto* fresh = new calview::ChartHeader(ctx_, dateInfoOf(c.dateInfo), panel, true, t.scheme.primary, trailing, {},
                                               headerSlot_);
        // On the first build this deletes a null pointer, which does nothing. Later it destroys
        // the old header at once, and Qt takes a destroyed widget out of its layout, so the slot
        // never holds two headers.
        delete header_;
        header_ = fresh;
        headerSlot_->layout()->addWidget(header_);
        // The ShenSha panel depends on the same date items, so it is updated under the same key
        // test.
        shensha_->setDateInfo(dateInfoOf(c.dateInfo));
    }
    // A chart of chosen stems and branches has no moment of its own.
    momentLine_->setText(c.timeType == 1 ? q(chartkit::formatChartDateTime(c.chartDateTime)) : QString());
    // Gives an empty string for an index past the end, so a short date list leaves a gap in the
    // text and is not read out of bounds.
    auto item = [&](std::size_t i) { return i < c.dateInfo.size() ? q(c.dateInfo[i]) : QString(); };
    // The multi-argument arg() fills the places in one pass, so a percent sign inside a value is
    // not taken for a place marker. %2 is used twice because the two values share a colour. The
    // mode label is escaped since the label renders HTML.
    voidLine_->setText(QStringLiteral("<span style='color:%1'>旬空 <span style='color:%2'>%3</span>&nbsp;&nbsp;旬首 "
                                      "<span style='color:%2'>%4</span>&nbsp;&nbsp;&nbsp;<span style='color:%5'>%6</span></span>")
                           .arg(text, calview::chartHeaderValueColour(t, kAccentColour).name(), item(cal::kDayVoid),
                                item(cal::kDayDecadeHead),
                                t.scheme.primary.name(), q(c.modeLabel).toHtmlEscaped()));
}

// The one full redraw: it copies s_ and the shared place into the widgets. Call it after any
// change to the state; repeated calls are harmless for the header, which is rebuilt only for a new
// date.
void LiuYaoDetailPage::refresh() {
    const AppTheme& t = ctx_.theme();
    const auto& c = s_.chart;
    rebuildHeader();
    const QString text = ui::themeTextColor(t).name();
    QString querents;
    // Formats one querent from three strings: the name, 本命 and 行年, in that order. The inner spans
    // colour the values grey while the captions keep the text colour.
    auto part = [&](const char* name, const std::array<std::string, 3>& nm) {
        const QString grey = kHiddenColour.name();
        return QStringLiteral("<span style='color:%1'>%2 <span style='color:%3'>%4</span>&nbsp;&nbsp;&nbsp;本命 "
                              "<span style='color:%3'>%5</span>&nbsp;&nbsp;&nbsp;行年 <span style='color:%3'>%6</span></span>")
            .arg(text, QString::fromUtf8(name), grey, q(nm[0]), q(nm[1]), q(nm[2]));
    };
    // Non-breaking spaces are needed because HTML collapses a run of ordinary ones to a single
    // space.
    const QString gap = QStringLiteral("&nbsp;").repeated(12);
    // An empty first string marks a querent that is not given, and its whole part is left out.
    if (!c.nianMingOne[0].empty()) querents += part("卦主一", c.nianMingOne) + gap;
    if (!c.nianMingTwo[0].empty()) querents += part("卦主二", c.nianMingTwo) + gap;
    if (!s_.problem.empty()) {
        // The break is added only when querent text comes before it, so a problem message on its
        // own does not start with a blank line.
        if (!querents.isEmpty()) querents += QStringLiteral("<br>");
        querents += QStringLiteral("<span style='color:%1'>%2</span>").arg(t.scheme.error.name(), q(s_.problem).toHtmlEscaped());
    }
    querentLine_->setText(querents);
    // A hidden widget takes no room in the layout, so without querents or a problem the chart
    // block moves up.
    querentLine_->setVisible(!querents.isEmpty());
    block_->setRows(c.mainRow, c.changedRow,
                    {themeTextColour(t), c.isBianGua, t.scheme.primary, movingLinesOf(c.bianYaoArr)});
    frame_->showNotes();

    if (strip_) {
        // The place comes from the shared controller and not from s_, which is how a change made
        // on another page shows up here.
        placeRow_->setValue(q(cal::placeText(BaseController::of(ctx_).cityName())));
        dateRow_->setValue(q(chartkit::formatChartDateTime(c.chartDateTime)));
        ganZhiRow_->setValue(q(s_.ganZhiText));
        querent1_->setValue(q(querentLabel(s_.querentOneGenderIndex, s_.querentOneBranchIndex)));
        querent2_->setValue(q(querentLabel(s_.querentTwoGenderIndex, s_.querentTwoBranchIndex)));
        linesModeButton_->setCaptionColour(s_.coinMode ? kHiddenColour : t.scheme.primary);
        coinModeButton_->setCaptionColour(s_.coinMode ? t.scheme.primary : kHiddenColour);
        modeStack_->setCurrentWidget(s_.coinMode ? coinArea_ : linePicker_);
        // Row i shows entry i of both arrays, the same index its tap handlers pass to the toggles.
        for (std::size_t i = 0; i < 6; ++i) lineRows_[i]->setLine(s_.yaoArr[i], s_.dyTagArr[i]);
        refreshCoins();
        veil_->setLocked(s_.chartShown);
    }
    // A page that was navigated to shows its result area even when no chart is marked as shown;
    // otherwise the area waits for a cast.
    frame_->showResult(s_.chartShown || s_.isNavigated);
    frame_->showCaseRefusal(s_);
}

// Redraws just the coin faces and the six throw texts, so the frequent ticks of a shake do not run
// the full refresh. The early return matters because coinRow_ and the slots are made only along
// with the strip.
void LiuYaoDetailPage::refreshCoins() {
    if (!strip_) return;
    coinRow_->setFaces(s_.coins.coinFaces);
    for (std::size_t i = 0; i < 6; ++i) throwSlots_[i]->setText(q(s_.throwLabels[i]));
}

// Needs a page with a strip, since coinRow_ is created only there.
CoinPicture* LiuYaoDetailPage::coin(int i) const { return coinRow_->coin(i); }

// An index outside 0 to 5, or a slot that was never built, gives an empty string.
QString LiuYaoDetailPage::throwSlotText(int i) const {
    return i >= 0 && i < 6 && throwSlots_[std::size_t(i)] ? throwSlots_[std::size_t(i)]->text() : QString();
}

// Joins what the header widgets currently display into plain text: the four pillars, the moment,
// the 旬空 line and the querent line, separated by newlines. An empty part still keeps its line, so
// the order can be relied on.
QString LiuYaoDetailPage::headerText() const {
    QStringList pillars;
    for (int i = 0; i < 4; ++i) {
        // value() returns an empty string for a missing entry, so a short list from the pillar
        // does not fail.
        const QStringList parts = header_->pillarTexts(i);  // stem-branch, unit, void pair, 空
        pillars << parts.value(0) + parts.value(1);
    }
    // Strips the markup, turns non-breaking spaces into ordinary ones and collapses runs of
    // whitespace. The twelve-space gap between querents becomes one space, and a line break before
    // a problem message becomes a space too, so the text stays on one line.
    auto plain = [](const QLabel* l) {
        QString t = l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        return t.replace(QChar(0x00A0), QLatin1Char(' ')).simplified();
    };
    return QStringList{pillars.join(QLatin1Char(' ')), momentLine_->text(), plain(voidLine_), plain(querentLine_)}.join(
        QLatin1Char('\n'));
}

// Without a strip there is no veil, and the answer is false.
bool LiuYaoDetailPage::panelLocked() const { return veil_ && veil_->locked(); }
bool LiuYaoDetailPage::saveInFlight() const { return saveFlow_->inFlight(); }

void LiuYaoDetailPage::castNow() {
    if (s_.chartShown) return;  // a new cast needs 重置 first
    // The cast works on s_ and returns a message only on failure. That message is shown as a toast
    // and the widgets are not redrawn.
    if (auto failure = castFromLiuYaoPage(s_, isZiShi())) {
        ui::showToast(this, q(*failure));
        return;
    }
    refresh();
}

// Puts both the page and the shared controller back to their defaults, so other pages using the
// controller see the default place and corrections as well. The page state goes first: a changed
// signal from the controller runs refresh(), which then already finds the reset state. The last
// refresh covers the case where no signal comes.
void LiuYaoDetailPage::reset() {
    resetLiuYaoPage(s_, now_(), isZiShi());
    auto& base = BaseController::of(ctx_);
    base.saveTimeCorrections(cal::defaultTimeCorrections());
    base.savePlace(cal::defaultPlace());
    refresh();
}

void LiuYaoDetailPage::save() { saveFlow_->save(); }

// The text is built from s_ and not read back from the widgets.
void LiuYaoDetailPage::copyText() { chartkit::copyChartText(this, liuYaoCopyText(s_)); }

void LiuYaoDetailPage::tapCoins() {
    if (s_.chartShown) return;
    // Only the Complete answer needs a message here. Faces and finished throws reach the page
    // through the shaker's signals.
    if (shaker_->tap() == CoinTap::Complete) ui::showToast(this, QStringLiteral("可以排盘了"));
}

// True selects the coin page, false the line picker. The state is changed first because refresh()
// takes the visible page and the caption colours from it.
void LiuYaoDetailPage::chooseMode(bool coins) {
    if (s_.chartShown) return;
    selectCoinMode(s_, coins);
    refresh();
}

void LiuYaoDetailPage::openPlacePicker() {
    if (s_.chartShown) return;
    // The sheet's callback may run after this page is gone. QPointer turns null when the page is
    // destroyed, so the callback tests it before touching the state; the other pickers do the
    // same.
    showRegionSheet(this, ctx_, BaseController::of(ctx_).cityName(), [self = QPointer<LiuYaoDetailPage>(this)](const cal::PlaceRecord& place) {
        if (!self) return;
        // Always from the clock moment: a second confirmation does not correct the corrected time.
        setCorrectedDateTime(self->s_, BaseController::of(self->ctx_).applyPlace(place, self->s_.clockDateTime));
        self->refresh();
    });
}

void LiuYaoDetailPage::openDatePicker() {
    if (s_.chartShown) return;
    tapDateRow(s_);
    DatePickerBounds bounds;
    // The picker opens at the time text shown in the state, or at the clock moment when that text
    // cannot be read as a date. tapDateRow() runs first, so any change it makes to the state is
    // seen here.
    bounds.current = chartkit::readPickerText(s_.timeText).value_or(s_.clockDateTime);
    showDateTimePicker(this, ctx_, bounds, s_.pickerMode,
                       [self = QPointer<LiuYaoDetailPage>(this)](const cal::DateTime& m, int mode) {
                           if (!self) return;
                           // The date is stored before the corrections are updated, so a refresh
                           // set off by the controller's changed signal already sees the new date.
                           confirmDate(self->s_, m, mode, self->isZiShi());
                           // The corrections follow the new date; the chart stays at the picked clock time.
                           (void)BaseController::of(self->ctx_).updateForDate(m);
                           self->refresh();
                       },
                       datePickerTheme(ctx_));
}

void LiuYaoDetailPage::openGanZhiPicker() {
    if (s_.chartShown) return;
    tapGanZhiRow(s_);
    // Read after tapGanZhiRow(), so the sheet starts from the state that call leaves behind. The
    // five indexes go in and come back in the same order, y, m, s, d, h; swapping two of them
    // would still compile, since they are plain ints.
    const auto& p = s_.pillarIndexes;
    showGanZhiSheet(this, new FivePillarSheet(ctx_, p[0], p[1], p[2], p[3], p[4],
                                              [self = QPointer<LiuYaoDetailPage>(this)](int y, int m, int s, int d, int h) {
                                                  if (!self) return;
                                                  confirmGanZhi(self->s_, {y, m, s, d, h});
                                                  self->refresh();
                                              }));
}

// One method serves both querents: 2 selects the second, and any other value reads the first. The
// number is captured by the callback as well, so the confirmed choice goes back to the querent the
// sheet was opened for.
void LiuYaoDetailPage::openQuerentPicker(int which) {
    if (s_.chartShown) return;
    const int g = which == 2 ? s_.querentTwoGenderIndex : s_.querentOneGenderIndex;
    const int b = which == 2 ? s_.querentTwoBranchIndex : s_.querentOneBranchIndex;
    showGanZhiSheet(this, new BenMingSheet(ctx_, g, b, [self = QPointer<LiuYaoDetailPage>(this), which](int gender, int birth) {
                        if (!self) return;
                        confirmQuerent(self->s_, which, gender, birth);
                        self->refresh();
                    }));
}

}  // namespace norvak::liuyaoui
