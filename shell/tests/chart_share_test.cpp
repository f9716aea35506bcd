// The module tab host (form and chart in place or on a new page, with the fade) and the chart pictures
// (capture, composition, share sheet).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Theme.h"
#include "shell/ui/ModuleTabHost.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ShareImage.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::ui;
using json = nlohmann::ordered_json;

namespace {

// Members are destroyed in reverse order, so ctx goes before the platform whose services it was
// given.
struct Env {
    fakes::FakePlatform platform;
    std::unique_ptr<AppContext> ctx;
    Env() {
        ctx = std::make_unique<AppContext>(platform.services());
        ctx->preferences().load(platform.preferences);
    }
};

// A chart that keeps the floating button's corner free, as the chart pages do: it hears of the room.
struct KeepingChart : QWidget, FloatingButtonRoom {
    // Holds the last size passed to keepClearOf; the comparison test reads it back to place the
    // button's corner.
    QSize room;
    void keepClearOf(QSize r) override { room = r; }
};

// A form with one field and a cast button, as the method forms are built.
struct TestForm {
    // Both pointers stay null until the host runs makeForm; the widget is then handed to the host.
    QWidget* widget = nullptr;
    QLineEdit* field = nullptr;
    // The host's own callback, kept so that a test can cast by calling it with a request instead
    // of pressing a button.
    ModuleTabHost::SubmitCallback submit;
};

// The lambdas capture form and shown by reference, so both must outlive the host. The tests
// declare them before it for that reason.
ModuleTabHost::Setup setup(TestForm& form, std::vector<json>& shown) {
    ModuleTabHost::Setup s;
    s.chartRoute = QString::fromUtf8(routes::liurenDetail);
    s.makeForm = [&form](ModuleTabHost::SubmitCallback submit) {
        form.widget = new QWidget;
        form.field = new QLineEdit(form.widget);
        form.submit = std::move(submit);
        return form.widget;
    };
    s.makeResult = [&shown](const json& result) {
        // Records one entry per chart built, so the size of shown tells how often makeResult ran.
        shown.push_back(result);
        auto* w = new KeepingChart;
        w->setObjectName("chartView");
        return w;
    };
    return s;
}

// Tells that no fade is running, not which side is showing. After a cast or recast, wait for
// showResult() to change first, then call this. Gives false after 60 seconds.
bool waitIdle(ModuleTabHost& host) {
    return QTest::qWaitFor([&] { return !host.isFading(); }, 60000);
}

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// PNG is lossless, so the tests can compare single pixels for exact colours after encoding and
// decoding.
QByteArray png(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// --- module tab host ------------------------------------------------------------------------------

TEST(ModuleTabHost, RegularModeOpensTheChartRouteAndKeepsTheForm) {
    for (int mode : {-1, 0, 2}) {  // absent, 常规模式, an unknown value
        SCOPED_TRACE(mode);
        Env env;
        // With -1 nothing is written, so that round checks what the host does when the preference
        // is absent.
        if (mode >= 0) env.ctx->preferences().prefsSetInt("isServiceModeVal", mode);
        AppRouter router(*env.ctx);
        env.ctx->setRouter(&router);
        router.pushNamed("/home");
        TestForm form;
        std::vector<json> shown;
        ModuleTabHost host(*env.ctx, setup(form, shown));
        EXPECT_FALSE(host.compareMode());
        const json request{{"dateTime", "2024-02-10 08:05"}, {"xb", 1}};
        // No event loop runs between the cast and the checks, so the route has to be pushed within
        // submit itself.
        form.submit(request);
        EXPECT_EQ(router.currentRoute(), "/liuren/detail");
        // The request travels whole under "result". ordered_json compares members in sequence, so
        // the order of the keys counts here as well.
        EXPECT_EQ(router.currentArguments(),
                  (json{{"isNavigated", true}, {"id", 0}, {"index", 0}, {"result", request}}));
        EXPECT_FALSE(host.showResult());
        EXPECT_TRUE(shown.empty());
        // isHidden() asks about the button itself. isVisible() would be false in any case, as this
        // host is never shown.
        EXPECT_TRUE(host.recastButton()->isHidden());
    }
}

TEST(ModuleTabHost, ComparisonModeFadesBetweenFormAndChart) {
    Env env;
    // 1 is the value that turns comparison mode on; the test above covers the values that do not.
    // It is set before the host is built.
    env.ctx->preferences().prefsSetInt("isServiceModeVal", 1);
    TestForm form;
    std::vector<json> shown;
    ModuleTabHost host(*env.ctx, setup(form, shown));
    host.resize(800, 600);
    host.show();
    EXPECT_TRUE(host.compareMode());
    // The host fades in at start.
    EXPECT_LT(host.opacity(), 0.5);
    ASSERT_TRUE(waitIdle(host));
    EXPECT_DOUBLE_EQ(host.opacity(), 1.0);

    // This text is a marker: finding it again after the recast proves that the same field was kept
    // and not rebuilt.
    form.field->setText("问事");
    form.submit(json{{"n", 1}});
    EXPECT_FALSE(host.showResult());  // fading out first
    // Two waits are needed: showResult() turns true between the fades, and waitIdle then covers
    // the fade back in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.showResult(); }, 60000));
    ASSERT_TRUE(waitIdle(host));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (json{{"n", 1}}));
    EXPECT_EQ(host.result(), (json{{"n", 1}}));
    ASSERT_NE(host.resultView(), nullptr);
    EXPECT_TRUE(host.resultView()->isVisible());
    EXPECT_FALSE(form.widget->isVisible());
    EXPECT_TRUE(host.recastButton()->isVisible());
    // The chart fills the host; the floating button stands in the bottom-right corner that the chart was
    // told to keep free of its own buttons.
    const QRect chart(host.resultView()->mapTo(&host, QPoint(0, 0)), host.resultView()->size());
    EXPECT_EQ(chart, host.rect());
    // The cast holds because makeResult in setup() builds nothing but KeepingChart. That struct
    // has no Q_OBJECT, so qobject_cast could not find it.
    const QSize room = static_cast<KeepingChart*>(host.resultView())->room;
    // The room is laid against the bottom-right corner: in this 800 by 600 host a room of 80 by 90
    // would start at (720, 510).
    EXPECT_TRUE(QRect(QPoint(host.width() - room.width(), host.height() - room.height()), room)
                    .contains(host.recastButton()->geometry()));
    EXPECT_DOUBLE_EQ(host.opacity(), 1.0);

    QTest::mouseClick(host.recastButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.showResult(); }, 60000));
    ASSERT_TRUE(waitIdle(host));
    EXPECT_TRUE(form.widget->isVisible());
    EXPECT_EQ(form.field->text(), "问事");  // the form stayed alive
    EXPECT_TRUE(host.recastButton()->isHidden());

    form.submit(json{{"n", 2}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.showResult(); }, 60000));
    // The second cast builds a new chart, so back() is the entry for n = 2 while shown[0] still
    // holds the first.
    EXPECT_EQ(shown.back(), (json{{"n", 2}}));
}

TEST(ModuleTabHost, RecastButtonIsARoundTwoLineButton) {
    Env env;
    int presses = 0;
    AppButton* b = buildRecastButton(*env.ctx, [&] { ++presses; });
    // The button is built without a parent here, so the test has to own and delete it.
    std::unique_ptr<AppButton> owner(b);
    EXPECT_EQ(b->size(), QSize(px(*env.ctx, 46), px(*env.ctx, 46)));
    EXPECT_EQ(b->label()->text(), "重新\n排盘");
    b->show();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

// --- share pictures -------------------------------------------------------------------------------

TEST(SharePicture, CaptureRendersTheWidgetAtItsOwnSize) {
    QWidget chart;
    chart.resize(320, 240);
    // Without this a plain child widget does not paint its palette's Window colour, and the pixel
    // checks on the inner square rely on that colour.
    chart.setAutoFillBackground(true);
    QPalette p = chart.palette();
    p.setColor(QPalette::Window, QColor(10, 200, 30));
    chart.setPalette(p);
    auto* inner = new QWidget(&chart);
    inner->setGeometry(20, 30, 50, 40);
    inner->setAutoFillBackground(true);
    p.setColor(QPalette::Window, QColor(200, 0, 0));
    inner->setPalette(p);

    QImage img = decodeImageBytes(captureBoundaryPng(&chart));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(320, 240));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_EQ(img.pixelColor(25, 35), QColor(200, 0, 0));

    // Without a widget, or with one of no area, the capture gives empty bytes; undecodable bytes
    // give a null image. Callers can test for failure without exceptions.
    EXPECT_TRUE(captureBoundaryPng(nullptr).isEmpty());
    QWidget empty;
    empty.resize(0, 0);
    EXPECT_TRUE(captureBoundaryPng(&empty).isEmpty());
    EXPECT_TRUE(decodeImageBytes(QByteArray("not a picture")).isNull());

    // Two parts: the picture spans both, the inner square at its own place, and what lies between the
    // parts is left out.
    const QRegion parts = QRegion(10, 20, 100, 60) + QRegion(200, 100, 50, 50);
    QImage partial = decodeImageBytes(captureBoundaryPng(&chart, parts));
    // The bounding box runs from (10, 20) to (250, 150), hence 240 by 130. A picture pixel is the
    // chart's pixel less (10, 20).
    ASSERT_EQ(partial.size(), QSize(240, 130));
    EXPECT_EQ(partial.pixelColor(15, 15), QColor(200, 0, 0));     // (25, 35) of the chart
    EXPECT_EQ(partial.pixelColor(95, 5), QColor(10, 200, 30));    // (105, 25)
    EXPECT_EQ(partial.pixelColor(195, 85), QColor(10, 200, 30));  // (205, 105)
    EXPECT_EQ(partial.pixelColor(150, 40).alpha(), 0);            // (160, 60): in neither part
    // The region lies wholly outside the 320 by 240 widget, so nothing is left to draw and the
    // result is empty.
    EXPECT_TRUE(captureBoundaryPng(&chart, QRegion(400, 400, 10, 10)).isEmpty());
}

TEST(SharePicture, SizeOffsetsAndCaption) {
    const QColor bg(255, 255, 255);
    QImage chart = solid(400, 300, QColor(0, 0, 255));
    // One red pixel marks the chart's origin, so its offset in the composed picture can be read
    // exactly.
    chart.setPixelColor(0, 0, QColor(255, 0, 0));

    QImage plain = composeShareImage(png(chart), {}, bg, "金口诀排盘", false, false);
    // 480 is 120 rows above the chart, its own 300, and 60 below. The chart's last row is
    // therefore 419.
    ASSERT_EQ(plain.size(), QSize(400, 480));
    EXPECT_EQ(plain.pixelColor(0, 120), QColor(255, 0, 0));  // chart's corner at (0, 120)
    EXPECT_EQ(plain.pixelColor(0, 119), bg);
    EXPECT_EQ(plain.pixelColor(399, 419), QColor(0, 0, 255));
    EXPECT_EQ(plain.pixelColor(10, 425), bg);  // the 60 rows under the chart

    // The caption: grey text starting at y = 60, centred, nothing above it.
    int top = -1, left = 400, right = -1;
    // Finds the bounds of everything drawn above the chart, faint glyph edges included. left
    // starts at 400, one past the last column, so the first hit replaces it.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 400; ++x)
            if (plain.pixelColor(x, y) != bg) {
                if (top < 0) top = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // If no caption was drawn, top is still -1 and the test stops here.
    ASSERT_GE(top, 60);
    EXPECT_LT(top, 60 + 20);
    EXPECT_NEAR((left + right) / 2.0, 200, 6);
    QColor darkest = bg;
    for (int y = 60; y < 120; ++y)
        for (int x = 0; x < 400; ++x)
            if (plain.pixelColor(x, y).lightness() < darkest.lightness()) darkest = plain.pixelColor(x, y);
    // Smoothed glyph edges are mixes of the caption colour and white, so the darkest pixel is one
    // the text covers fully and shows the colour itself.
    EXPECT_EQ(darkest, kShareCaptionColour);

    QImage shifted = composeShareImage(png(chart), {}, bg, "梅花排盘", false, true);
    ASSERT_EQ(shifted.size(), QSize(400, 480));
    // The last flag moves the chart right by 106 columns while the picture stays 400 wide, leaving
    // room for 294 of its columns.
    EXPECT_EQ(shifted.pixelColor(106, 120), QColor(255, 0, 0));
    EXPECT_EQ(shifted.pixelColor(105, 200), bg);  // the chart loses its rightmost 106 columns

    QImage second = solid(250, 100, QColor(0, 128, 0));
    QImage stacked = composeShareImage(png(chart), png(second), bg, "八字排盘", true, false);
    // The second part starts at row 120 + 300 = 420 and ends at 519. Column 300 lies past its 250
    // columns, so the background shows there.
    ASSERT_EQ(stacked.size(), QSize(400, 300 + 100 + 180));
    EXPECT_EQ(stacked.pixelColor(0, 420), QColor(0, 128, 0));
    EXPECT_EQ(stacked.pixelColor(300, 450), bg);  // B is narrower than A

    EXPECT_TRUE(composeShareImage(QByteArray(), {}, bg, "x", false, false).isNull());
    // With stacking on, a second part that cannot be decoded voids the whole picture; the first
    // part is not returned alone.
    EXPECT_TRUE(composeShareImage(png(chart), QByteArray("?"), bg, "x", true, false).isNull());
}

TEST(SharePicture, StackKeepsTheFirstWidth) {
    // The opposite case to the one above: the second image is wider, so it is cut from 150 to 100
    // columns. The heights add up, 20 + 30 = 50.
    QImage s = stackImagesVertically(solid(100, 20, Qt::red), solid(150, 30, Qt::blue), Qt::white);
    EXPECT_EQ(s.size(), QSize(100, 50));
    EXPECT_EQ(s.pixelColor(99, 49), QColor(Qt::blue));
}

TEST(ShareSheet, CancelClosesWithZeroAndTheOtherButtonsStayOpen) {
    Env env;
    QWidget page;
    page.resize(1280, 768);
    page.show();
    std::vector<QByteArray> shared, saved;
    // The first action receives the bytes from the share button, the second those from the save
    // button. The lists collect them in place of real sharing and saving.
    shareImageActions(*env.ctx) = {[&](const QByteArray& b) { shared.push_back(b); },
                                   [&](const QByteArray& b) { saved.push_back(b); }};
    ShareRequest request;
    request.chartBytes = png(solid(300, 200, Qt::blue));
    request.moduleText = "金口诀排盘";
    // The outer optional tells whether the sheet has closed, the inner one what it closed with.
    // Cancel gives 0, while the barrier gives an empty inner value.
    std::optional<std::optional<int>> closedWith;
    QPointer<BottomSheet> sheet = showShareImageSheet(&page, *env.ctx, request,
                                                      [&](std::optional<int> v) { closedWith = v; });
    ASSERT_TRUE(sheet);
    QWidget* content = sheet->content();
    EXPECT_EQ(content->height(), px(*env.ctx, 560));
    auto* previewBox = content->findChild<QWidget*>("sharePreviewBox");
    ASSERT_TRUE(previewBox);
    EXPECT_LE(previewBox->maximumHeight(), px(*env.ctx, 380));

    QTest::mouseClick(content->findChild<AppButton*>("shareImageButton"), Qt::LeftButton);
    QTest::mouseClick(content->findChild<AppButton*>("saveImageButton"), Qt::LeftButton);
    ASSERT_EQ(shared.size(), 1u);
    ASSERT_EQ(saved.size(), 1u);
    // The saved bytes are the composed picture, not the raw chart: 200 rows plus the 180 added
    // around it make 380.
    EXPECT_EQ(decodeImageBytes(saved[0]).size(), QSize(300, 380));
    EXPECT_FALSE(closedWith.has_value());

    QTest::mouseClick(content->findChild<AppButton*>("cancelShareButton"), Qt::LeftButton);
    // The close callback may come after the click returns, so the test lets events run until it
    // does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedWith.has_value(); }, 60000));
    EXPECT_EQ(*closedWith, std::optional<int>(0));
}

TEST(ShareSheet, DismissingByTheBarrierClosesWithNothing) {
    Env env;
    QWidget page;
    page.resize(1280, 768);
    page.show();
    ShareRequest request;
    request.chartBytes = png(solid(300, 200, Qt::blue));
    std::optional<std::optional<int>> closedWith;
    BottomSheet* sheet = showShareImageSheet(&page, *env.ctx, request, [&](std::optional<int> v) { closedWith = v; });
    sheet->tapBarrier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedWith.has_value(); }, 60000));
    // The wait has proved the outer value is set, so this looks at the inner one: closed, but with
    // no choice made.
    EXPECT_FALSE(closedWith->has_value());
}

TEST(ShareSheet, AFailedCaptureShowsAToastAndOpensNoSheet) {
    Env env;
    QWidget page;
    page.resize(1280, 768);
    page.show();
    QStringList toasts;
    setToastObserver([&](const QString& t) { toasts << t; });
    QWidget empty;
    empty.resize(0, 0);
    // A widget of no area gives empty capture bytes, which leads to the toast and a null sheet.
    EXPECT_EQ(shareChartPicture(&page, *env.ctx, &empty, nullptr, "梅花排盘", false, false), nullptr);
    EXPECT_EQ(toasts, QStringList({"截图失败，请重试"}));
    EXPECT_TRUE(page.findChildren<BottomSheet*>().isEmpty());
    // Ba Zi stacks two parts: a failed second part fails the picture too.
    QWidget chart;
    chart.resize(200, 100);
    // The chart itself can be captured here. The null second widget fails the call because the
    // first flag asks for two parts.
    EXPECT_EQ(shareChartPicture(&page, *env.ctx, &chart, nullptr, "八字排盘", true, false), nullptr);
    EXPECT_EQ(toasts.size(), 2);

    // The same null second widget is accepted once stacking is off, so a sheet opens.
    BottomSheet* sheet = shareChartPicture(&page, *env.ctx, &chart, nullptr, "梅花排盘", false, true);
    ASSERT_NE(sheet, nullptr);
    // The observer refers to the local toasts list, so it is replaced by an empty function before
    // that list goes.
    setToastObserver({});
}

int main(int argc, char** argv) {
    // Qt needs the application object before the first QWidget is made, and it has to live until
    // the tests have run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
