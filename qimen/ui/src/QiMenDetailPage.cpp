#include "qimen_ui/QiMenDetailPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "calendar/ganzhi.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/RegionPicker.h"
#include "calendarui/SolarTime.h"
#include "calendarviews/ShenShaPanel.h"
#include "cases/BijiController.h"
#include "chartkit/ChartActions.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageParts.h"
#include "chartkit/PanelVeil.h"
#include "chartkit/TapRow.h"
#include "qimen_ui/QiMenPalaceGrid.h"
#include "qimen_ui/QiMenPalaceSheet.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::qimenui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString span(const QColor& c, const QString& text) {
    return QStringLiteral("<span style='color:%1'>%2</span>").arg(c.name(), text.toHtmlEscaped());
}

QLabel* boldLabel(AppContext& ctx, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui::uiFont(ctx, 16, QFont::Bold));
    l->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(ctx.theme()).name()));
    return l;
}

}  // namespace

QiMenDetailPage::QiMenDetailPage(AppContext& ctx, QiMenPageArgs args, cases::BijiController* cases,
                                 std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), cases_(cases), now_(std::move(now)) {
    initQiMenPage(s_, args, now_(), isZiShi(), [](std::string_view line) { logValue(line); });
    chartkit::CaseSaveFlow::Method method;
    method.dataType = 4;
    method.caseInfo = [this] { return s_.chart.caseRecord.toJson(); };
    method.question = [this] { return s_.question; };
    method.judgement = [this] { return s_.judgement; };
    method.showTexts = [this](const std::string& q, const std::string& j) {
        s_.question = q;
        s_.judgement = j;
        frame_->showNotes();
    };
    saveFlow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases_, std::move(method));
    // Laying the chart area out again when it is shown alone took most of a frame after "立即排盘".
    chartkit::ChartPageFrame::Options frame;
    frame.navigated = s_.isNavigated;
    frame.title = QStringLiteral("奇门排盘");
    frame.band = {210, QStringLiteral("paramBand"), true};
    frame.routedBandHeight = 60;
    frame.promptCoversResult = true;
    frame.question = {QStringLiteral("所问之事"), 500, 2, 20};
    frame.judgement = {QStringLiteral("背景,断语,反馈"), 1000, 2, 50};
    frame_ = new chartkit::ChartPageFrame(ctx_, this, frame);
    frame_->bindNotes(&s_.question, &s_.judgement);
    band_ = frame_->band();
    if (band_) buildBand(band_);
    buildChartArea();
    refresh();
    if (!s_.problem.empty()) toast(q(s_.problem));
    if (s_.caseId != 0) startReopen();
}

QPlainTextEdit* QiMenDetailPage::questionField() const { return frame_->question()->editor(); }
QPlainTextEdit* QiMenDetailPage::judgementField() const { return frame_->judgement()->editor(); }
QWidget* QiMenDetailPage::chartArea() const { return frame_->result(); }
QWidget* QiMenDetailPage::hint() const { return frame_->prompt(); }

bool QiMenDetailPage::isZiShi() const { return ctx_.preferences().readZiShiSetting(); }

void QiMenDetailPage::buildBand(QWidget* host) {
    const chartkit::ParameterBand band = chartkit::parameterBand(ctx_, host);
    QWidget* locked = band.locked;

    // Left column: place, time, method, querents.
    auto* left = chartkit::bandColumn(ctx_, locked, 20, 5);
    auto* lc = static_cast<QVBoxLayout*>(left->layout());
    placeRow_ = new TapRow(ctx_, QStringLiteral("地区"), [this] {
        showRegionSheet(this, ctx_, BaseController::of(ctx_).cityName(), [this](const cal::PlaceRecord& place) {
            // Always from the clock moment: a second confirmation does not correct the corrected time.
            setCorrectedChartMoment(s_, BaseController::of(ctx_).applyPlace(place, s_.clockMoment));
            refresh();
        });
    }, left);
    dateRow_ = new TapRow(ctx_, QStringLiteral("时间"), [this] {
        DatePickerBounds bounds;
        bounds.current = s_.pickerMoment;
        showDateTimePicker(this, ctx_, bounds, s_.pickerMode, [this](const cal::DateTime& m, int mode) {
            confirmChartMoment(s_, m, mode);
            // The corrections follow the new date; the chart stays at the chosen clock time.
            (void)BaseController::of(ctx_).updateForDate(m);
            refresh();
        }, datePickerTheme(ctx_));
    }, left);
    lc->addWidget(placeRow_);
    lc->addWidget(dateRow_);
    auto* juRow = new QHBoxLayout;
    juRow->setSpacing(ui::px(ctx_, 12));
    juRow->addWidget(boldLabel(ctx_, QStringLiteral("定局"), left));
    for (auto [value, label] : {std::pair{kJuMaoShan, "茅山"}, {kJuZhiRun, "置润"}, {kJuChaiBu, "拆补"}, {kJuJianZong, "建宗"}}) {
        ui::RadioRow::Options o;
        o.value = value;
        o.groupValue = s_.chart.juType;
        o.label = QString::fromUtf8(label);
        o.onChanged = [this](int v) {
            selectJuType(s_, v);
            rebuildPlateRadios();
            refresh();
        };
        auto* r = new ui::RadioRow(ctx_, o, left);
        juTypeRadios_.push_back(r);
        juRow->addWidget(r);
    }
    juRow->addStretch(1);
    lc->addSpacing(ui::px(ctx_, 9));
    lc->addLayout(juRow);
    lc->addSpacing(ui::px(ctx_, 9));
    auto* querents = new QHBoxLayout;
    querents->setSpacing(ui::px(ctx_, 16));
    auto querent = [&](int which) {
        return new TapRow(ctx_, which == 1 ? QStringLiteral("卦主一") : QStringLiteral("卦主二"), [this, which] {
            const auto& p = which == 1 ? s_.guazhuPick1 : s_.guazhuPick2;
            showGanZhiSheet(this, new NianMingSheet(ctx_, p.stem, p.branch, p.gender, [this, which](int s, int b, int g) {
                confirmNianMing(s_, which, s, b, g);
                refresh();
            }));
        }, left);
    };
    querent1_ = querent(1);
    querent2_ = querent(2);
    querents->addWidget(querent1_);
    querents->addWidget(querent2_);
    lc->addLayout(querents);
    lc->addStretch(1);

    // Middle column: chosen ju, plate, 寄宫.
    auto* middle = chartkit::bandColumn(ctx_, locked, 5, 5);
    auto* mc = static_cast<QVBoxLayout*>(middle->layout());
    juRow_ = new TapRow(ctx_, QStringLiteral("自选"), [this] {
        showGanZhiSheet(this, new JuSheet(ctx_, s_.selectJuIndex, [this](int row) {
            confirmChosenJu(s_, row);
            refresh();
        }));
    }, middle);
    mc->addWidget(juRow_);
    plateRadios_ = new QWidget(middle);
    new QVBoxLayout(plateRadios_);
    plateRadios_->layout()->setContentsMargins(0, 0, 0, 0);
    mc->addWidget(plateRadios_);
    mc->addStretch(1);
    rebuildPlateRadios();

    band.lockedRow->addWidget(left, 3);
    band.lockedRow->addWidget(middle, 4);
    veil_ = new chartkit::PanelVeil(locked);

    // Right column: the two buttons.
    auto* right = new QWidget(host);
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(ui::px(ctx_, 10), ui::px(ctx_, 24), ui::px(ctx_, 30), ui::px(ctx_, 10));
    rc->setSpacing(ui::px(ctx_, 10));
    auto* cast = chartkit::pageButton(ctx_, QStringLiteral("立即排盘"), true, [this] { castNow(); });
    cast->setObjectName(QStringLiteral("castButton"));
    auto* reset = chartkit::pageButton(ctx_, QStringLiteral("重置"), false, [this] { this->reset(); });
    reset->setObjectName(QStringLiteral("resetButton"));
    rc->addWidget(cast);
    rc->addWidget(reset);
    rc->addStretch(1);

    band.row->addWidget(locked, 7);
    band.row->addWidget(right, 2);
}

// The 排布 and 寄宫 radios are rebuilt whenever the method changes: under 建宗 they are grey and inert.
void QiMenDetailPage::rebuildPlateRadios() {
    if (!plateRadios_) return;
    auto* col = static_cast<QVBoxLayout*>(plateRadios_->layout());
    while (QLayoutItem* item = col->takeAt(0)) {
        if (auto* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    panRadios_.clear();
    attachRadios_.clear();
    const bool jianZong = s_.chart.juType == kJuJianZong;
    const QColor colour = jianZong ? ui::kGrey : ctx_.theme().scheme.primary;
    auto line = [&](const QString& title, std::vector<std::pair<int, const char*>> choices, int group,
                    std::vector<ui::RadioRow*>& out, std::function<void(int)> onChanged) {
        auto* row = new QHBoxLayout;
        row->setSpacing(ui::px(ctx_, 12));
        row->addWidget(boldLabel(ctx_, title, plateRadios_));
        for (auto [value, label] : choices) {
            auto* r = ui::makeColoredRadioRow(ctx_, value, group, colour, jianZong ? std::function<void(int)>() : onChanged,
                                              QString::fromUtf8(label), plateRadios_);
            out.push_back(r);
            row->addWidget(r);
        }
        row->addStretch(1);
        col->addSpacing(ui::px(ctx_, 9));
        col->addLayout(row);
        col->addSpacing(ui::px(ctx_, 9));
    };
    line(QStringLiteral("排布"), {{1, "转盘"}, {2, "飞盘"}}, s_.panType, panRadios_, [this](int v) {
        selectPanType(s_, v);
        refresh();
    });
    line(QStringLiteral("寄宫"), {{0, "坤宫"}, {1, "阳艮阴坤"}}, s_.attachType, attachRadios_, [this](int v) {
        selectAttachType(s_, v);
        refresh();
    });
}

void QiMenDetailPage::buildChartArea() {
    const AppTheme& t = ctx_.theme();
    QWidget* area = frame_->result();
    QHBoxLayout* row = frame_->resultRow();

    // Left: the header.
    auto* left = new QWidget(area);
    auto* lc = new QVBoxLayout(left);
    lc->setContentsMargins(ui::px(ctx_, 16), ui::px(ctx_, 16), ui::px(ctx_, 8), ui::px(ctx_, 10));
    lc->setSpacing(ui::px(ctx_, 8));
    auto label = [&](const QString& name) {
        auto* l = new QLabel(left);
        l->setObjectName(name);
        l->setFont(ui::uiFont(ctx_, 16));
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(t).name()));
        lc->addWidget(l);
        return l;
    };
    pillarsLine_ = label(QStringLiteral("pillarsLine"));
    pillarsLine_->setFont(ui::uiFont(ctx_, 18, QFont::Medium));
    momentLine_ = label(QStringLiteral("momentLine"));
    xunLine_ = label(QStringLiteral("xunLine"));
    juLine_ = label(QStringLiteral("juLine"));
    shensha_ = new calview::ShenShaPanel(ctx_, s_.chart.dateInfo, 1, left);
    shownDateInfo_ = s_.chart.dateInfo;
    lc->addWidget(shensha_);
    querentLines_ = label(QStringLiteral("querentLines"));
    problemLine_ = label(QStringLiteral("problemLine"));
    lc->addStretch(1);

    // Middle: the palace grid and its legend.
    auto* middle = new QWidget(area);
    auto* mc = new QVBoxLayout(middle);
    mc->setContentsMargins(ui::px(ctx_, 8), ui::px(ctx_, 16), ui::px(ctx_, 8), ui::px(ctx_, 10));
    mc->setSpacing(ui::px(ctx_, 14));
    grid_ = new QiMenPalaceGrid(ctx_, middle);
    mc->addWidget(grid_, 0, Qt::AlignHCenter);
    legend_ = new QLabel(middle);
    legend_->setObjectName(QStringLiteral("legend"));
    legend_->setTextFormat(Qt::RichText);
    legend_->setAlignment(Qt::AlignCenter);
    legend_->setFont(ui::uiFont(ctx_, 15));
    mc->addWidget(legend_);
    mc->addStretch(1);

    // Right: question and judgement, 保存 and 复制.
    row->addWidget(left, 31);
    row->addWidget(middle, 49);
    row->addWidget(frame_->notesColumn(120, 8, [this] { save(); }, [this] { copyText(); }), 30);
    frame_->setChartParts({left, middle});
}

void QiMenDetailPage::refresh() {
    const AppTheme& t = ctx_.theme();
    const QColor red = qiMenRed(t);
    const QColor primary = t.scheme.primary;
    const QColor text = ui::themeTextColor(t);
    const auto& d = s_.chart.dateInfo;
    const auto& h = s_.chart.chartHeader;

    // A wrapping header line breaks only between its items (a pillar, a label with its value, the ju, the
    // method), never inside one: the joiners hold each item together, the spaces between them may break.
    const QString joiner(QChar(chartkit::kWordJoiner));
    auto item = [&](const QColor& c1, const QString& a, const QColor& c2, const QString& b) {
        return span(c1, chartkit::unbroken(a)) + (b.isEmpty() ? QString() : joiner + span(c2, chartkit::unbroken(b)));
    };
    const QString gap = QStringLiteral("&nbsp; ");
    QStringList pillars;
    const char* units[4] = {"年", "月", "日", "时"};
    for (int i = 0; i < 4; ++i)
        pillars << item(primary, q(d[std::size_t(2 * i)] + d[std::size_t(2 * i + 1)]), text, QString::fromUtf8(units[i]));
    pillarsLine_->setText(pillars.join(QLatin1Char(' ')));
    momentLine_->setText(span(text, q(chartkit::formatChartDateTime(s_.chartMoment))));
    xunLine_->setText(item(text, QStringLiteral("旬仪"), red, q(h.xunText)) + gap +
                      item(text, QStringLiteral("旬空"), red, q(d[10])) + gap +
                      item(text, QStringLiteral("时空"), red, q(d[11])));
    juLine_->setText(item(text, QStringLiteral("值符"), red, q(h.zhiFuText)) + gap +
                     item(text, QStringLiteral("值使"), red, q(h.zhiShiText)) + gap + item(red, q(h.juText), red, {}) +
                     gap + item(text, q(qiMenMethodText(s_.chart.juType, s_.panType)), text, {}));
    if (d != shownDateInfo_) {  // the block rebuilds all its cells
        shensha_->setDateInfo(d);
        shownDateInfo_ = d;
    }
    QStringList querents;
    for (auto [n, name] : {std::pair{&s_.chart.nianMingText1, "本命一："}, {&s_.chart.nianMingText2, "本命二："}})
        if (!(*n)[0].empty())
            querents << span(text, QString::fromUtf8(name)) + span(red, q((*n)[0] + " " + (*n)[1] + (*n)[2]));
    querentLines_->setText(querents.join(QStringLiteral("<br>")));
    querentLines_->setVisible(!querents.isEmpty());
    problemLine_->setText(span(t.scheme.error, q(s_.problem)));
    problemLine_->setVisible(!s_.problem.empty());

    grid_->setChart(h, s_.chart.palaces, s_.chart.isFp, t.scheme.primary,
                    [this](bool isFp, const qimen::QiMenPalace& p) { openPalaceSheet(isFp, p); });
    QStringList legend{span(text, QStringLiteral("⊙时空")), span(text, QStringLiteral("◎日空"))};
    if (auto deity = qiMenDeityLegend(s_.chart.juType, s_.panType); !deity.empty())
        legend << span(kQiMenDeityLegendGreen, q(deity));
    legend << span(red, QStringLiteral("■符使")) << span(qiMenPurple(t), QStringLiteral("□六仪击刑"));
    legend_->setText(legend.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));

    frame_->showNotes();

    if (band_) {
        placeRow_->setValue(q(cal::placeText(BaseController::of(ctx_).cityName())));
        dateRow_->setValue(q(chartkit::formatChartDateTime(s_.chartMoment)));
        querent1_->setValue(q(querentRowText(s_.guazhuPick1)));
        querent2_->setValue(q(querentRowText(s_.guazhuPick2)));
        juRow_->setValue(q(s_.selectJuLabel));
        for (auto* r : juTypeRadios_) r->setGroupValue(s_.chart.juType);
        for (auto* r : panRadios_) r->setGroupValue(s_.panType);
        for (auto* r : attachRadios_) r->setGroupValue(s_.attachType);
        veil_->setLocked(s_.chartShown);
    }
    frame_->showResult(s_.chartShown || s_.isNavigated);
    frame_->showCaseRefusal(s_);
}

ui::RadioRow* QiMenDetailPage::juTypeRadio(int value) const {
    for (auto* r : juTypeRadios_)
        if (r->options().value == value) return r;
    return nullptr;
}
ui::RadioRow* QiMenDetailPage::panTypeRadio(int value) const {
    for (auto* r : panRadios_)
        if (r->options().value == value) return r;
    return nullptr;
}
ui::RadioRow* QiMenDetailPage::attachTypeRadio(int value) const {
    for (auto* r : attachRadios_)
        if (r->options().value == value) return r;
    return nullptr;
}

bool QiMenDetailPage::chartInView() const { return chartArea()->isVisible() && hint()->isHidden(); }

bool QiMenDetailPage::bandLocked() const { return veil_ && s_.chartShown; }

QStringList QiMenDetailPage::headerLines() const {
    QStringList out;
    for (const QLabel* l : {pillarsLine_, momentLine_, xunLine_, juLine_, querentLines_, problemLine_}) {
        if (l->isHidden()) continue;
        QString plain = chartkit::withoutJoiners(QTextDocumentFragment::fromHtml(l->text()).toPlainText());
        out << plain.replace(QChar(0x00A0), QLatin1Char(' '));
    }
    return out;
}

QString QiMenDetailPage::legendText() const {
    return QTextDocumentFragment::fromHtml(legend_->text()).toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
}

void QiMenDetailPage::castNow() {
    if (s_.chartShown) return;  // the band is locked until 重置
    if (auto why = castQiMenFromPage(s_, isZiShi(), [](std::string_view line) { logValue(line); })) {
        toast(q(*why));
        return;
    }
    refresh();
}

void QiMenDetailPage::reset() {
    resetQiMenPage(s_, now_());
    auto& base = BaseController::of(ctx_);
    base.saveTimeCorrections(cal::defaultTimeCorrections());
    base.savePlace(cal::defaultPlace());
    refresh();
}

void QiMenDetailPage::copyText() { chartkit::copyChartText(this, qiMenCopyText(s_)); }

void QiMenDetailPage::toast(const QString& text) { ui::showToast(this, text); }

QiMenPalaceSheet* QiMenDetailPage::openPalaceSheet(bool isFp, const qimen::QiMenPalace& palace) {
    if (!qiMenPalaceOpensSheet(isFp, palace)) {
        refresh();
        return nullptr;
    }
    auto* content = new QiMenPalaceSheet(ctx_, isFp, palace);
    ui::BottomSheet::Options o;
    o.topRadius = ui::px(ctx_, 10);
    o.height = std::min(ui::px(ctx_, 700), std::max(200, height() - ui::px(ctx_, 40)));
    auto* sheet = new ui::BottomSheet(this, content, o);
    sheet_ = sheet;
    connect(content, &QiMenPalaceSheet::closeRequested, sheet, &ui::BottomSheet::closeSheet);
    connect(sheet, &ui::Overlay::closed, this, [this] {
        if (auto* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    });
    return content;
}

bool QiMenDetailPage::saveInFlight() const { return saveFlow_->inFlight(); }
void QiMenDetailPage::save() { saveFlow_->save(); }

void QiMenDetailPage::startReopen() {
    saveFlow_->reopen(
        [this](const records::CaseRecord& c) {
            return applyReopenedCase(s_, c, isZiShi(), [](std::string_view line) { logValue(line); });
        },
        [this] { refresh(); });
}

}  // namespace norvak::qimenui
