// The case list's scrolling area alone: taps and ticks land on the right row, and the pulls past the top
// and the end ask for a refresh or the next page and show what the page answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "cases_ui/CaseListPage.h"
#include "cases_ui/CaseListView.h"
#include "shell/AppContext.h"

using namespace norvak;
using norvak::cases::CaseCard;
using norvak::cases::CaseListView;
using norvak::testing::waitFor;

namespace {

struct ViewFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    CaseListView view{ctx};
    ViewFixture(int rows, int height = 500) {
        std::vector<CaseListView::Row> list;
        for (int i = 0; i < rows; ++i)
            list.push_back({CaseCard{"行" + std::to_string(i), i % 2 ? "占问：问" : "", "", true}, 100 + i});
        view.setRows(std::move(list));
        view.resize(800, height);
        view.show();
        QApplication::processEvents();
    }
    void wheel(int dy, int times = 1) {
        for (int i = 0; i < times; ++i) {
            const QPointF at(400, 100);
            QWheelEvent e(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(view.viewport(), &e);
        }
    }
    void drag(QPoint from, QPoint to) {
        QWidget* vp = view.viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        for (int s = 1; s <= 8; ++s) {
            QMouseEvent move(QEvent::MouseMove, from + (to - from) * s / 8, vp->mapToGlobal(from + (to - from) * s / 8),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
};

}  // namespace

TEST(CaseListView, TapsAndTicksLandOnTheirRow) {
    ViewFixture f(6);
    QSignalSpy taps(&f.view, &CaseListView::rowTapped);
    QSignalSpy ticks(&f.view, &CaseListView::tickToggled);
    for (int row : {0, 3, 5}) {
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.cardRect(row).center());
        ASSERT_EQ(taps.size(), 1) << row;
        EXPECT_EQ(taps.takeFirst().at(0).toInt(), row);
    }
    // Rows with a second line are taller, and no two rows overlap.
    EXPECT_GT(f.view.cardRect(1).height(), f.view.cardRect(0).height());
    for (int row = 1; row < 6; ++row) EXPECT_GT(f.view.cardRect(row).top(), f.view.cardRect(row - 1).bottom());
    EXPECT_EQ(f.view.rowAt(QPoint(400, f.view.cardRect(2).bottom() + 2)), -1);  // the gap between rows

    f.view.setTickMode(true);
    f.view.setTicked({102});
    EXPECT_LT(f.view.cardRect(2).right(), f.view.tickRect(2).left());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.tickRect(2).center());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.tickRect(4).center());
    ASSERT_EQ(ticks.size(), 2);
    EXPECT_EQ(ticks[0], (QList<QVariant>{2, false}));  // ticked: the tap asks to untick
    EXPECT_EQ(ticks[1], (QList<QVariant>{4, true}));
    EXPECT_EQ(taps.size(), 0);
}

TEST(CaseListView, PullingPastTheTopRefreshesAndShowsTheAnswer) {
    ViewFixture f(30);
    QSignalSpy refresh(&f.view, &CaseListView::refreshRequested);
    // A short pull springs back without asking.
    f.wheel(120);
    EXPECT_EQ(f.view.headerText(), QStringLiteral("下拉刷新"));
    EXPECT_TRUE(waitFor([&] { return f.view.headerState() == CaseListView::Pull::Idle; }));
    EXPECT_EQ(refresh.size(), 0);
    // A long one asks once it is let go.
    f.wheel(120, 3);
    EXPECT_EQ(f.view.headerText(), QStringLiteral("释放开始"));
    ASSERT_TRUE(waitFor([&] { return refresh.size() == 1; }));
    EXPECT_EQ(f.view.headerText(), QStringLiteral("刷新中..."));
    f.view.finishRefresh(QStringLiteral("刷新成功"));
    EXPECT_EQ(f.view.headerText(), QStringLiteral("刷新成功"));
    ASSERT_TRUE(waitFor([&] { return f.view.headerState() == CaseListView::Pull::Idle; }));

    // Dragging the list down past its top does the same.
    f.drag(QPoint(400, 50), QPoint(400, 300));
    EXPECT_EQ(refresh.size(), 2);
    EXPECT_EQ(f.view.headerState(), CaseListView::Pull::Busy);
}

TEST(CaseListView, ReachingTheEndAsksForMoreUntilEverythingIsHeld) {
    ViewFixture f(30);
    QSignalSpy load(&f.view, &CaseListView::loadRequested);
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum() / 2);
    EXPECT_EQ(load.size(), 0);
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum());
    ASSERT_EQ(load.size(), 1);
    EXPECT_EQ(f.view.footerText(), QStringLiteral("加载中..."));
    f.view.finishLoad(QStringLiteral("加载成功"));
    EXPECT_EQ(f.view.footerText(), QStringLiteral("加载成功"));
    ASSERT_TRUE(waitFor([&] { return f.view.footerState() == CaseListView::Pull::Idle; }));

    // Everything held: reaching the end asks for nothing and says nothing yet; a wheel turn past it
    // still asks, and the page's "no more" stays under the list, asking nothing, until it is reset.
    f.view.setHasMore(false);
    f.view.verticalScrollBar()->setValue(0);
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum());
    EXPECT_EQ(load.size(), 1);
    EXPECT_EQ(f.view.footerText(), QString());
    f.wheel(-120);
    ASSERT_EQ(load.size(), 2);
    f.view.finishLoadNoMore();
    QTest::qWait(1300);
    EXPECT_EQ(f.view.footerText(), QStringLiteral("没有更多"));
    f.wheel(-120, 3);
    f.drag(QPoint(400, 400), QPoint(400, 50));
    f.view.pullToLoad();
    EXPECT_EQ(load.size(), 2);
    f.view.resetNoMore();
    EXPECT_EQ(f.view.footerText(), QString());
    f.wheel(-120);
    EXPECT_EQ(load.size(), 3);
}

// A first page that fits the window does not scroll, yet a single wheel turn down or a drag up past its
// end asks for the next page, as on a list that scrolls to its end; the footer says nothing before.
TEST(CaseListView, AWheelTurnOrDragPastTheEndAsksWhetherOrNotTheListScrolls) {
    struct Row {
        const char* name;
        int rows;
        std::function<void(ViewFixture&)> gesture;
    };
    const Row rows[] = {
        {"short list, wheel", 3, [](ViewFixture& f) { f.wheel(-120); }},
        {"short list, drag", 3, [](ViewFixture& f) { f.drag(QPoint(400, 300), QPoint(400, 20)); }},
        {"long list at its end, wheel", 30, [](ViewFixture& f) { f.wheel(-120); }},
        {"long list at its end, drag", 30, [](ViewFixture& f) { f.drag(QPoint(400, 400), QPoint(400, 50)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewFixture f(r.rows);
        QSignalSpy load(&f.view, &CaseListView::loadRequested);
        QScrollBar* bar = f.view.verticalScrollBar();
        EXPECT_EQ(bar->maximum() == 0, r.rows == 3);
        f.view.setHasMore(bar->maximum() == 0);  // the long list at its end: nothing to scroll into
        bar->setValue(bar->maximum());
        EXPECT_EQ(f.view.footerText(), QString());
        r.gesture(f);
        EXPECT_EQ(load.size(), 1);
        EXPECT_EQ(f.view.footerState(), CaseListView::Pull::Busy);
        EXPECT_EQ(f.view.footerText(), QStringLiteral("加载中..."));
    }
    // A turn up on a short list pulls the header, never the footer.
    ViewFixture f(3);
    QSignalSpy load(&f.view, &CaseListView::loadRequested);
    f.wheel(120);
    EXPECT_EQ(load.size(), 0);
    EXPECT_EQ(f.view.headerText(), QStringLiteral("下拉刷新"));
}

TEST(CaseListView, EmptyListCanStillBePulled) {
    ViewFixture f(0);
    QSignalSpy refresh(&f.view, &CaseListView::refreshRequested);
    f.drag(QPoint(400, 50), QPoint(400, 350));
    EXPECT_EQ(refresh.size(), 1);
    EXPECT_EQ(f.view.rowAt(QPoint(400, 100)), -1);
    EXPECT_EQ(f.view.footerText(), QString());
}

TEST(CaseRoute, EveryCodeOpensItsPage) {
    struct Row {
        int code;
        const char* route;
        const char* args;
    };
    const Row rows[] = {
        {0, "/biji_detail/biji_detail", R"({"id":7,"index":3})"},
        {1, "/liuyao/detail", R"({"isNavigated":true,"id":7,"index":3})"},
        {2, "/liuren/detail", R"({"isNavigated":true,"id":7,"index":3})"},
        {3, "/meihua/detail", R"({"isNavigated":true,"id":7,"index":3})"},
        {4, "/qimen/detail", R"({"isNavigated":true,"id":7,"index":3})"},
        {5, "/bazi/detail", R"({"isNavigated":true,"id":7,"index":3})"},
        {6, "/jinkou/detail", R"({"isNavigated":true,"id":7,"index":3})"},
        {9, "/biji_detail/biji_detail", "{}"},  // an unknown code: an empty note editor
    };
    for (const Row& r : rows) {
        records::CaseRecord record;
        record.caseId = 7;
        record.dataType = r.code;
        const auto to = cases::caseRouteOf(record, 3);
        EXPECT_EQ(to.route, QString::fromUtf8(r.route)) << r.code;
        EXPECT_EQ(to.args.dump(), r.args) << r.code;
    }
}
