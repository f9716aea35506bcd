/*
 * Draws a scrolling list of cards by hand on the viewport, with pull-to-refresh at the top,
 * load-more at the bottom and an optional tick box beside each card. relayout() turns the rows
 * into tops_ and heights_ in content coordinates; painting and hit testing both map these through
 * contentShift(), so what is drawn and what is tapped agree. Drags, wheel turns and arrival at the
 * end drive two Indicator state machines, which emit refreshRequested or loadRequested. The owner
 * must answer with finishRefresh, finishLoad or finishLoadNoMore, since a Busy indicator accepts
 * no pull until then.
 */
#include "cases_ui/CaseListView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::cases {

namespace {
// How long a finished refresh or load shows its result text before settle() clears it.
constexpr int kResultShownMs = 1000;
// A wheel has no release event, so this long without a turn counts as letting the header go.
constexpr int kWheelPullEndMs = 250;
// A Manhattan distance in pixels: a move of (3, 3) is still a tap, while (4, 3) sums to 7 and
// starts a drag.
constexpr int kTapSlop = 6;

// A text as a card draws it: its own line breaks kept, each paragraph wrapped at `width`, at a word's end
// where there is one and inside a word longer than the line. An empty text still takes one line, so that
// an empty summary keeps its place.
class CardTextLayout {
public:
    CardTextLayout(const QString& text, const QFont& font, int width) {
        const QFontMetrics fm(font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QString normalised = text;
        // CRLF is replaced first; taking the lone CR first would turn each CRLF into two breaks
        // and add an empty line.
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        qreal y = 0;
        for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
            auto& layout = *paragraphs_.emplace_back(std::make_unique<QTextLayout>(paragraph, font));
            layout.setTextOption(option);
            layout.beginLayout();
            bool first = true;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(std::max(1, width));
                // Leading is added between lines and between paragraphs but not above the first,
                // so a one-line text carries none.
                if (y > 0 && first) y += fm.leading();
                if (!first) y += line.leading();
                line.setPosition(QPointF(0, y));
                y += std::max<qreal>(line.height(), fm.height());
                first = false;
            }
            layout.endLayout();
            if (first) y += fm.height() + (y > 0 ? fm.leading() : 0);  // a paragraph that made no line
        }
        height_ = int(std::ceil(y));
    }
    int height() const { return height_; }
    void draw(QPainter& p, QPoint topLeft) const {
        for (const auto& layout : paragraphs_) layout->draw(&p, topLeft);
    }

private:
    // QTextLayout can't be copied or moved, which a growing vector would need, so the layouts are
    // held by pointer.
    std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
    int height_ = 0;
};

QString cardLine(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CaseListView::CaseListView(AppContext& ctx, QWidget* parent) : QAbstractScrollArea(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("caseList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    // One timer per indicator serves two purposes: ending the display of a result and, for the
    // header, ending a wheel pull. settle() tells them apart by the state.
    for (Indicator* ind : {&header_, &footer_}) {
        ind->settle.setSingleShot(true);
        connect(&ind->settle, &QTimer::timeout, this, [this, ind] { settle(*ind); });
    }
    ui::onScreenFactorsChanged(this, ctx_, [this] { relayout(); });
    relayout();
}

// Ticks are kept by case id, not by row index, so they stay with their cases when the rows change.
void CaseListView::setRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    relayout();
}

void CaseListView::setEmptyText(const QString& text) {
    if (text == emptyText_) return;
    emptyText_ = text;
    viewport()->update();
}

void CaseListView::setTickMode(bool on) {
    if (tickMode_ == on) return;
    tickMode_ = on;
    relayout();  // the tick narrows the cards, so their texts may take more lines
}

void CaseListView::setTicked(std::set<std::int64_t> caseIds) {
    ticked_ = std::move(caseIds);
    viewport()->update();
}

void CaseListView::setLoading(bool on) {
    if (loading_ == on) return;
    loading_ = on;
    viewport()->update();
}

// The header's offset and the loading band replace each other rather than add up, so a refresh
// that also sets loading opens one band, not two.
int CaseListView::topBand() const {
    if (header_.offset > 0) return int(header_.offset);
    return loading_ && !rows_.empty() ? m_.footer : 0;
}

// Added to a content y to get a viewport y. Scrolled to 100 with the footer pulled by 30, the
// shift is -130, and a card at content y 200 is drawn at 70.
int CaseListView::contentShift() const { return -verticalScrollBar()->value() + topBand() - int(footer_.offset); }

// A null rect means no loading sign: nothing is loading, or the header band already speaks for it.
// Without rows the sign takes the viewport's height, otherwise just the top band.
QRect CaseListView::loadingRect() const {
    if (!loading_ || header_.offset > 0) return {};
    if (rows_.empty()) return viewport()->rect().adjusted(ui::px(ctx_, 24), 0, -ui::px(ctx_, 24), 0);
    return QRect(0, 0, viewport()->width(), m_.footer);
}

// False only stops the automatic load in maybeLoadAtEnd(); the "no more" line comes from
// finishLoadNoMore(). True clears that line so that loading can start again.
void CaseListView::setHasMore(bool more) {
    hasMore_ = more;
    if (more) resetNoMore();
    viewport()->update();
}

// --- layout ------------------------------------------------------------------------------------------

void CaseListView::relayout() {
    // setRange() may clamp the scroll value, which calls scrollContentsBy(). If the maximum falls
    // from 500 to 300 at value 500, the value lands on the new maximum; the flag keeps that from
    // passing for a scroll to the end and requesting a load.
    relayingOut_ = true;
    m_.margin = ui::px(ctx_, 16);
    m_.gap = ui::px(ctx_, 8);
    m_.padX = ui::px(ctx_, 16);
    m_.padY = ui::px(ctx_, 12);
    m_.lineGap = ui::px(ctx_, 8);
    m_.radius = ui::px(ctx_, 8);
    m_.tickSide = ui::px(ctx_, 22);
    m_.tickInset = ui::px(ctx_, 15);
    m_.footer = ui::px(ctx_, 44);
    m_.threshold = ui::px(ctx_, 60);
    tops_.resize(rows_.size());
    heights_.resize(rows_.size());
    // With a gap of 8 and heights 60 and 80, the tops are 8 and 76. Tops ascend, which the binary
    // searches in rowAt() and paintEvent() rely on.
    int y = m_.gap;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        heights_[i] = measureRow(rows_[i]);
        y += heights_[i] + m_.gap;
    }
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(ui::px(ctx_, 40));
    relayingOut_ = false;
    viewport()->update();
}

// Tick mode reserves a column on the right for the box. With unscaled sizes and a viewport 400
// wide, the cards end at 351 instead of 384, and textWidth() drops from 336 to 303.
int CaseListView::cardRight() const {
    if (tickMode_) return viewport()->width() - m_.tickInset - m_.tickSide - ui::px(ctx_, 12);
    return viewport()->width() - m_.margin;
}

int CaseListView::textWidth() const { return std::max(1, cardRight() - m_.margin - 2 * m_.padX); }

// Must add up the same fonts, width and gaps as cardTexts(), or texts would run past their card.
// The summary counts even when empty; an empty second or third line takes no space and no gap.
int CaseListView::measureRow(const Row& r) const {
    const int width = textWidth();
    const QFont lineFont = ui::uiFont(ctx_, 14);
    int h = 2 * m_.padY + CardTextLayout(cardLine(r.card.summary), ui::uiFont(ctx_, 16), width).height();
    for (const std::string* line : {&r.card.second, &r.card.third})
        if (!line->empty()) h += m_.lineGap + CardTextLayout(cardLine(*line), lineFont, width).height();
    return h;
}

// Includes room for the footer line below the last gap, whether or not there is footer text, so
// the scroll range doesn't jump when the text appears.
int CaseListView::contentHeight() const {
    if (rows_.empty()) return 0;
    return tops_.back() + heights_.back() + m_.gap + m_.footer;
}

void CaseListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// Content y of a viewport y: the scroll position and the pulls move the content.
QRect CaseListView::cardRect(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return QRect(m_.margin, topOf(row) + contentShift(), std::max(0, cardRight() - m_.margin), rowHeight(row));
}

// Rects are in viewport coordinates and so hold only for the current scroll position and pull. An
// unknown row gives an empty list.
std::vector<CaseListView::CardText> CaseListView::cardTexts(int row) const {
    const QRect card = cardRect(row);
    if (card.isNull()) return {};
    const CaseCard& c = rows_[std::size_t(row)].card;
    const int width = textWidth();
    std::vector<CardText> out;
    int y = card.top() + m_.padY;
    auto add = [&](const std::string& text, const QFont& font, bool summary) {
        const QString t = cardLine(text);
        const int h = CardTextLayout(t, font, width).height();
        out.push_back({t, font, QRect(card.left() + m_.padX, y, width, h), summary});
        y += h;
    };
    add(c.summary, ui::uiFont(ctx_, 16), true);
    const QFont lineFont = ui::uiFont(ctx_, 14);
    for (const std::string* line : {&c.second, &c.third}) {
        if (line->empty()) continue;
        y += m_.lineGap;
        add(*line, lineFont, false);
    }
    return out;
}

QRect CaseListView::tickRect(int row) const {
    if (!tickMode_) return {};
    const QRect card = cardRect(row);
    if (card.isNull()) return {};
    const int x = viewport()->width() - m_.tickInset - m_.tickSide;
    return QRect(x, card.center().y() - m_.tickSide / 2, m_.tickSide, m_.tickSide);
}

int CaseListView::rowAt(QPoint p) const {
    if (rows_.empty()) return -1;
    const int y = p.y() - contentShift();
    // Finds the last row starting at or above y. With tops 8 and 76 and a first height of 60, y 70
    // picks row 0, which ends at 68, so the point is in the gap and gives -1.
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin()) return -1;
    const int row = int(it - tops_.begin()) - 1;
    if (y >= topOf(row) + rowHeight(row)) return -1;
    const QRect card = cardRect(row), tick = tickRect(row);
    // The tick's hit area starts half an inset left of the box and runs on to the right edge, so a
    // near miss still counts. mouseReleaseEvent() uses the same left limit.
    const bool onRow = (p.x() >= card.left() && p.x() <= card.right()) ||
                       (!tick.isNull() && p.x() >= tick.left() - m_.tickInset / 2);
    return onRow ? row : -1;
}

// --- painting ----------------------------------------------------------------------------------------

void CaseListView::paintEvent(QPaintEvent*) {
    const AppTheme& t = ctx_.theme();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = viewport()->rect();
    p.fillRect(area, t.scaffoldBackground);
    const QColor subtle = ui::themeSubtleTextColor(t);
    const QFont noteFont = ui::uiFont(ctx_, 14);

    if (header_.offset > 0) {
        p.setFont(noteFont);
        p.setPen(subtle);
        p.drawText(QRect(0, 0, area.width(), int(header_.offset)), Qt::AlignCenter, headerText());
    }
    const QRect loadingSign = loadingRect();
    if (rows_.empty()) {
        // Until the listing has come nothing is known of it: neither "no data" nor why it failed.
        p.setFont(ui::uiFont(ctx_, 16));
        p.setPen(subtle);
        p.drawText(loadingSign.isNull() ? area.translated(0, int(header_.offset)).adjusted(ui::px(ctx_, 24), 0,
                                                                                         -ui::px(ctx_, 24), 0)
                                        : loadingSign,
                   Qt::AlignCenter | Qt::TextWordWrap, loadingSign.isNull() ? emptyText_ : loadingText());
        // An empty list has no cards and no footer line, so the footer's state isn't shown here.
        return;
    }
    if (!loadingSign.isNull()) {
        p.setFont(noteFont);
        p.setPen(subtle);
        p.drawText(loadingSign, Qt::AlignCenter, loadingText());
    }

    const int shift = contentShift();
    // The first row that reaches into the viewport.
    auto first = std::upper_bound(tops_.begin(), tops_.end(), -shift);
    // An open top band can make -shift smaller than the first top, giving -1, hence the clamp to
    // 0. The row found may also end just above the viewport, with only its gap visible; the loop
    // skips it.
    int row = std::max(0, int(first - tops_.begin()) - 1);
    for (; row < rowCount(); ++row) {
        const QRect card = cardRect(row);
        if (card.top() > area.bottom()) break;
        if (card.bottom() < 0) continue;
        const CaseCard& c = rows_[std::size_t(row)].card;
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primaryContainer);
        p.drawRoundedRect(card, m_.radius, m_.radius);
        for (const CardText& text : cardTexts(row)) {
            p.setPen(text.summary && c.readable ? ui::themeTextColor(t) : subtle);
            // Laid out again at the width cardTexts() measured with, so the line breaks match the
            // measured height.
            CardTextLayout(text.text, text.font, text.rect.width()).draw(p, text.rect.topLeft());
        }
        if (tickMode_)
            chartkit::paintTickBox(p, QRectF(tickRect(row)), ticked_.count(rows_[std::size_t(row)].caseId) > 0, t);
    }
    // The footer line under the last row.
    const QString footer = footerText();
    if (!footer.isEmpty()) {
        // The text hangs from the top of its strip, so it rises with the content as the footer is
        // pulled.
        const int top = contentHeight() - m_.footer + shift;
        p.setFont(noteFont);
        p.setPen(subtle);
        p.drawText(QRect(0, top, area.width(), m_.footer + int(footer_.offset)), Qt::AlignHCenter | Qt::AlignTop,
                   footer);
    }
}

QString CaseListView::headerText() const {
    switch (header_.state) {
        case Pull::Idle: return {};
        case Pull::Pulling: return QStringLiteral("下拉刷新");
        case Pull::Armed: return QStringLiteral("释放开始");
        case Pull::Busy: return QStringLiteral("刷新中...");
        case Pull::Done: return header_.result;
        case Pull::NoMore: return {};
    }
    return {};
}

QString CaseListView::footerText() const {
    switch (footer_.state) {
        case Pull::Idle: return {};
        case Pull::NoMore: return rows_.empty() ? QString() : QStringLiteral("没有更多");
        case Pull::Pulling: return QStringLiteral("上拉加载");
        case Pull::Armed: return QStringLiteral("释放开始");
        case Pull::Busy: return QStringLiteral("加载中...");
        case Pull::Done: return footer_.result;
    }
    return {};
}

// --- pulling -----------------------------------------------------------------------------------------

void CaseListView::setPull(Indicator& ind, double offset) {
    // In these states the offset and text belong to startBusy(), finish() or finishLoadNoMore(),
    // so a drag that is still going on can't overwrite them.
    if (ind.state == Pull::Busy || ind.state == Pull::Done || ind.state == Pull::NoMore) return;
    ind.offset = std::clamp(offset, 0.0, 2.0 * m_.threshold);
    // With a threshold of 60, an offset of 40 is Pulling and 60 is Armed; the offset stops at 120.
    // Going back below 60 disarms the pull.
    ind.state = ind.offset <= 0 ? Pull::Idle : ind.offset >= m_.threshold ? Pull::Armed : Pull::Pulling;
    viewport()->update();
}

// Does nothing unless a pull is in progress, so callers may release both indicators without
// checking which was pulled.
void CaseListView::release(Indicator& ind, bool header) {
    if (ind.state == Pull::Armed) return startBusy(ind, header);
    if (ind.state == Pull::Pulling) {
        ind.state = Pull::Idle;
        ind.offset = 0;
        viewport()->update();
    }
}

void CaseListView::startBusy(Indicator& ind, bool header) {
    ind.settle.stop();
    ind.state = Pull::Busy;
    ind.offset = header ? m_.footer : 0;  // the header keeps a band open; the footer line is in the content
    viewport()->update();
    // Emitted last: a directly connected slot may call finishRefresh() or finishLoad() at once,
    // and its Done state must not be overwritten by Busy.
    if (header) emit refreshRequested();
    else emit loadRequested();
}

void CaseListView::finish(Indicator& ind, const QString& result) {
    ind.state = Pull::Done;
    ind.result = result;
    // Only the header needs a band to show its result in; the footer's line has its place in the
    // content.
    if (&ind == &header_) ind.offset = m_.footer;
    ind.settle.start(kResultShownMs);
    viewport()->update();
}

// A timeout during a pull means the wheel has paused, so the pull is released and an armed one
// starts the refresh. In Done it removes the result; in other states a late timeout has no effect.
void CaseListView::settle(Indicator& ind) {
    if (ind.state == Pull::Pulling || ind.state == Pull::Armed) return release(ind, &ind == &header_);
    if (ind.state != Pull::Done) return;
    ind.state = Pull::Idle;
    ind.offset = 0;
    ind.result.clear();
    viewport()->update();
}

void CaseListView::finishRefresh(const QString& result) { finish(header_, result); }
void CaseListView::finishLoad(const QString& result) { finish(footer_, result); }

// NoMore has no timeout. It blocks footer pulls, pullToLoad(), the wheel and the automatic load
// until resetNoMore().
void CaseListView::finishLoadNoMore() {
    footer_.settle.stop();
    footer_.state = Pull::NoMore;
    footer_.offset = 0;
    footer_.result.clear();
    viewport()->update();
}

void CaseListView::resetNoMore() {
    if (footer_.state != Pull::NoMore) return;
    footer_.state = Pull::Idle;
    viewport()->update();
}

// May interrupt a result still on show: startBusy() stops its timer. A second call while Busy is
// dropped, so no duplicate request goes out.
void CaseListView::pullToRefresh() {
    if (header_.state != Pull::Busy) startBusy(header_, true);
}

void CaseListView::pullToLoad() {
    if (footer_.state != Pull::Busy && footer_.state != Pull::NoMore) startBusy(footer_, false);
}

// Requires Idle, so a result still on show holds back the next request. A list too short to scroll
// has maximum 0 and doesn't load by itself; there the user has to pull or turn the wheel.
void CaseListView::maybeLoadAtEnd() {
    if (relayingOut_ || !hasMore_ || rows_.empty() || footer_.state != Pull::Idle) return;
    const QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= bar->maximum()) startBusy(footer_, false);
}

void CaseListView::scrollContentsBy(int, int) {
    viewport()->update();
    maybeLoadAtEnd();
}

void CaseListView::scrollToTop(int ms) {
    // Two running animations would both set the scroll bar, so the earlier one ends first.
    // DeleteWhenStopped frees an animation whether it finishes or is stopped by a press.
    if (scrollAnim_) scrollAnim_->stop();
    auto* anim = new QVariantAnimation(this);
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    anim->setEasingCurve(ease);
    anim->setDuration(ms);
    anim->setStartValue(verticalScrollBar()->value());
    anim->setEndValue(0);
    connect(anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    scrollAnim_ = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- input -------------------------------------------------------------------------------------------

void CaseListView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    pressed_ = true;
    dragging_ = false;
    pressPos_ = e->position().toPoint();
    // Moves are measured from this value and the press point, not from the previous event, so
    // dragging back past an end first undoes the pull and then scrolls.
    pressScroll_ = verticalScrollBar()->value();
    if (scrollAnim_) scrollAnim_->stop();
}

void CaseListView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const QPoint pos = e->position().toPoint();
    if (!dragging_ && (pos - pressPos_).manhattanLength() <= kTapSlop) return;
    dragging_ = true;
    QScrollBar* bar = verticalScrollBar();
    // Where the list would be with no limits. Pressed at scroll 50 and dragged down 90, it is -40:
    // the bar stays at 0 and the header opens by half the excess, 20.
    const int want = pressScroll_ - (pos.y() - pressPos_.y());
    if (want < 0) {
        bar->setValue(0);
        setPull(header_, -want * 0.5);
    } else if (want > bar->maximum()) {
        setPull(header_, 0);
        // Reaching the maximum here can already start a load through scrollContentsBy(); the
        // footer is then Busy and the setPull() below is ignored.
        bar->setValue(bar->maximum());
        setPull(footer_, (want - bar->maximum()) * 0.5);
    } else {
        setPull(header_, 0);
        setPull(footer_, 0);
        bar->setValue(want);
    }
}

void CaseListView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        release(header_, true);
        release(footer_, false);
        return;
    }
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos);
    if (row < 0) return;
    // The signal carries the state wanted, not the current one. ticked_ is left alone here, so the
    // box changes only once setTicked() is called.
    if (tickMode_ && pos.x() >= tickRect(row).left() - m_.tickInset / 2) {
        emit tickToggled(row, ticked_.count(rows_[std::size_t(row)].caseId) == 0);
        return;
    }
    if (cardRect(row).contains(pos)) emit rowTapped(row);
}

void CaseListView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    QScrollBar* bar = verticalScrollBar();
    // Past the top the wheel pulls like a drag; a pause in the wheel releases the pull.
    const double step = dy * 0.25;
    // Turning down first closes an open pull before the list scrolls. In Busy and Done the offset
    // is the status band, not a pull, so the list scrolls as usual.
    if ((dy > 0 && bar->value() <= 0) || (dy < 0 && header_.offset > 0 && header_.state != Pull::Busy &&
                                           header_.state != Pull::Done)) {
        setPull(header_, header_.offset + step);
        // Each turn restarts the countdown, so the pull is released only after the wheel has
        // rested.
        if (header_.state == Pull::Pulling || header_.state == Pull::Armed) header_.settle.start(kWheelPullEndMs);
        e->accept();
        return;
    }
    // Down at the end (at once when the list is too short to scroll): a turn asks for the next page.
    if (dy < 0 && bar->value() >= bar->maximum()) {
        if (footer_.state == Pull::Idle && !rows_.empty()) startBusy(footer_, false);
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

}  // namespace norvak::cases
