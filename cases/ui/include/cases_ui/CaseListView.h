#pragma once
// The case list's scrolling area: one card per row, drawn by the view itself (so a long list lays out
// and scrolls at once), a tick box at each row's right in delete mode, and pull-to-refresh: pulling past
// the top asks for a refresh; a drag or a wheel turn down past the end asks for the next page, whether or
// not the list is long enough to scroll, and scrolling down to the end asks too while more rows are
// listed. The page answers each request with its result, which the header or footer shows for a second;
// "没有更多" stays under the list once a pull found nothing more, until the page resets it.
#include <cstdint>
#include <set>
#include <vector>

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QTimer>

#include "cases_text/case_card.h"

class QVariantAnimation;

namespace norvak {
class AppContext;
}

namespace norvak::cases {

class CaseListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CaseListView(AppContext& ctx, QWidget* parent = nullptr);

    struct Row {
        CaseCard card;
        std::int64_t caseId = 0;
    };
    // Replaces the rows; the scroll position stays where it can.
    void setRows(std::vector<Row> rows);
    // What an empty list says: "暂无数据～" unless told otherwise (why the rows could not be read).
    void setEmptyText(const QString& text);
    QString emptyText() const { return emptyText_; }
    int rowCount() const { return int(rows_.size()); }
    const Row& row(int i) const { return rows_[std::size_t(i)]; }

    void setTickMode(bool on);
    bool tickMode() const { return tickMode_; }
    void setTicked(std::set<std::int64_t> caseIds);
    // While a listing is on its way the list says "加载中...": in place of an empty list's text, or in a
    // band above the rows shown until the new ones come (a pull's own header says "刷新中..." instead).
    void setLoading(bool on);
    bool loading() const { return loading_; }
    // Where the loading sign is drawn, in viewport coordinates; empty while none is shown.
    QRect loadingRect() const;
    static QString loadingText() { return QStringLiteral("加载中..."); }
    // False once every row of the listing is held: scrolling to the end asks for nothing (a pull past
    // it still asks, and the page answers "no more"). True again ends a "no more" shown.
    void setHasMore(bool more);

    // The header and footer: idle, pulled, pulled far enough to start, busy, showing a result, and (the
    // footer only) "no more" until reset.
    enum class Pull { Idle, Pulling, Armed, Busy, Done, NoMore };
    Pull headerState() const { return header_.state; }
    Pull footerState() const { return footer_.state; }
    QString headerText() const;
    QString footerText() const;
    // The end of a refresh or a load: `result` shows for a second (a successful load shows nothing).
    void finishRefresh(const QString& result);
    void finishLoad(const QString& result);
    // The end of a load that found nothing more: "没有更多" until `resetNoMore`; pulls ask nothing.
    void finishLoadNoMore();
    void resetNoMore();

    // Rows in viewport coordinates (empty for a row out of range); -1 when no row is there.
    QRect cardRect(int row) const;
    // The texts of a row where it draws them, in viewport coordinates: the summary first, then the second
    // and third lines it has. Each keeps its own line breaks and wraps at the card's width, so a question
    // of several lines is drawn whole and the card grows to hold it.
    struct CardText {
        QString text;
        QFont font;
        QRect rect;
        bool summary = false;
    };
    std::vector<CardText> cardTexts(int row) const;
    QRect tickRect(int row) const;
    int rowAt(QPoint viewportPos) const;
    // Scrolls back to the top in `ms` with the standard ease.
    void scrollToTop(int ms);

    // What a finished pull does, for keyboard users and tests: asks as the release past the edge does.
    void pullToRefresh();
    void pullToLoad();

signals:
    void rowTapped(int row);
    void tickToggled(int row, bool ticked);
    void refreshRequested();
    void loadRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Indicator {
        Pull state = Pull::Idle;
        double offset = 0;  // how far the content is pulled, in pixels
        QString result;
        QTimer settle;      // ends a shown result, or a wheel pull that stopped
    };
    struct Metrics {
        int margin = 0, gap = 0, padX = 0, padY = 0, lineGap = 0, radius = 0;
        int tickSide = 0, tickInset = 0, footer = 0, threshold = 0;
    };
    void relayout();
    int cardRight() const;
    int textWidth() const;
    int measureRow(const Row& r) const;
    int rowHeight(int row) const { return heights_[std::size_t(row)]; }
    int contentHeight() const;
    int topOf(int row) const { return tops_[std::size_t(row)]; }
    // How far the rows are pushed down from the top: by a pulled header, else by the loading band.
    int topBand() const;
    // Viewport y of content y 0.
    int contentShift() const;
    void setPull(Indicator& ind, double offset);
    void release(Indicator& ind, bool header);
    void startBusy(Indicator& ind, bool header);
    void finish(Indicator& ind, const QString& result);
    void settle(Indicator& ind);
    void maybeLoadAtEnd();
    void animateOffset(Indicator& ind, double to);

    AppContext& ctx_;
    std::vector<Row> rows_;
    std::vector<int> tops_;     // top of each row in content coordinates
    std::vector<int> heights_;  // height of each row at the current width
    std::set<std::int64_t> ticked_;
    bool tickMode_ = false;
    bool hasMore_ = true;
    bool loading_ = false;
    bool relayingOut_ = false;
    QString emptyText_ = QStringLiteral("暂无数据～");
    Metrics m_;
    Indicator header_, footer_;
    // A press that has not moved is a tap; one that moved drags the list.
    QPoint pressPos_;
    int pressScroll_ = 0;
    bool pressed_ = false, dragging_ = false;
    QPointer<QVariantAnimation> scrollAnim_;
};

}  // namespace norvak::cases
