// The case list on the real display while its listing is on its way: the sign that it loads is on the
// screen, in place of the empty list's text and above the rows shown, and goes when the rows come.
#include "DisplayFixture.h"
#include "cases_ui/CaseListPage.h"
#include "shell/Theme.h"

using namespace norvak;
using namespace norvak::display;

namespace {

using norvak::display::Display;

// Three 六爻 cases for every listing; every other request a plain success.
QByteArray answer(const norvak::testing::CannedRequest& req) {
    if (!req.path.endsWith("/qeloCase/getQeloCaseList")) return R"({"code":200,"msg":"ok","data":1})";
    const std::string info = R"({"id":0,"dry":[],"shi":"","time":1720618380000,"type":1,"timet":1,)"
                             R"("yaoarr":[1,1,1,1,1,1],"dyaoarr":[0,0,0,0,0,1],"guazhu1":[],"guazhu2":[]})";
    std::string list;
    for (int id = 1; id <= 3; ++id)
        list += (list.empty() ? "" : ",") + std::string(R"({"pageNo":1,"pageSize":10,"caseId":)") + std::to_string(id) +
                R"(,"userId":1,"dataType":1,"wenShi":"问)" + std::to_string(id) + R"(","duanYu":"","caseInfo":)" + info +
                R"(,"createdTm":1,"updatedTm":1})";
    return QByteArray::fromStdString(R"({"code":200,"msg":"ok","data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,)"
                                     R"("totalRowCount":3,"list":[)" + list + "]}}");
}

// How many pixels of `rect` (in `view`'s viewport) the screen shows in another colour than the page's
// background: the strokes of whatever is drawn there.
int inkOnScreen(DisplayApp& app, cases::CaseListView* view, const QRect& rect) {
    const QImage screen = onScreen(app.window.get());
    const QRect at(view->viewport()->mapTo(app.window.get(), rect.topLeft()), rect.size());
    const QColor background = app.ctx().theme().scaffoldBackground;
    int ink = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                          std::abs(c.blue() - background.blue())}) > kChannelTolerance)
                ++ink;
        }
    return ink;
}

TEST_P(Display, TheCaseListShowsThatItLoads) {
    norvak::testing::CannedHttpServer peer;
    peer.respond = answer;
    DisplayApp app(GetParam(), 0, peer.root());
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    app.router().replaceNamed(QStringLiteral("/home"));
    settle();
    ASSERT_TRUE(app.home());
    app.openEntry(4);
    auto* page = app.home()->findChild<cases::CaseListPage*>();
    ASSERT_TRUE(page);
    cases::CaseListView* view = page->listView();
    ASSERT_TRUE(waitFor([&] { return !view->loading(); }));  // the start-up page, if any

    // An empty list while its first listing is held: "加载中..." where "暂无数据～" would stand.
    peer.silent = true;
    app.click(page->chip(1));  // 六壬
    ASSERT_TRUE(view->loading());
    ASSERT_EQ(view->rowCount(), 0);
    app.check(QStringLiteral("case-list-loading"));
    EXPECT_GT(inkOnScreen(app, view, view->loadingRect()), 20);

    peer.silent = false;
    app.click(page->chip(0));  // 六爻
    ASSERT_TRUE(waitFor([&] { return view->rowCount() == 3 && !view->loading(); }));
    settle();
    const QRect bandPlace(0, 0, view->viewport()->width(), view->cardRect(0).top() - 1);
    const int bare = inkOnScreen(app, view, bandPlace);
    EXPECT_EQ(bare, 0);  // nothing above the first card once the rows are here
    app.check(QStringLiteral("case-list-loaded"));

    // Rows shown, another chip's listing held: the band above them says it.
    peer.silent = true;
    app.click(page->chip(1));
    ASSERT_TRUE(view->loading());
    const QRect band = view->loadingRect();
    ASSERT_FALSE(band.isNull());
    EXPECT_GT(view->cardRect(0).top(), band.bottom());
    app.check(QStringLiteral("case-list-loading-over-rows"));
    EXPECT_GT(inkOnScreen(app, view, band), 20);
}

}  // namespace
