// The shared UI kit: colours, layout rules, the plain button, radio rows, overlays, the cropper and the
// home screen's entries, driven as real widgets under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "FakePlatform.h"
#include "shell/AppContext.h"
#include "shell/DragScrolling.h"
#include "shell/AppQuit.h"
#include "shell/AppRouter.h"
#include "shell/ui/ModuleLibrary.h"
#include "shell/ui/ModuleTabHost.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/HomePage.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::ui;

namespace {

// A shown 1280 × 768 window with a router filling it, over a context built on fake services. The
// member order matters: ctx is built from platform, and members are destroyed in reverse, so the
// window goes first and takes its router and pages with it while the context and the fakes they
// use still exist.
struct Fixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppRouter* router = nullptr;
    Fixture() {
        window->resize(1280, 768);
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        router = new AppRouter(ctx, window.get());
        l->addWidget(router);
        // The router needs the context to be constructed, so the context can learn of its router
        // only afterwards.
        ctx.setRouter(router);
        window->show();
    }
};

// Runs what is already queued, in three rounds because handling one event may post another.
// Objects passed to deleteLater() need the explicit last call: a plain processEvents() outside a
// running event loop leaves their DeferredDelete events in the queue. Tests call this before they
// check that something is gone or where the focus ended.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// A single stem or branch character gets the colour of its element. The last three rows get none:
// a pair such as 甲子, the empty text, and 金, which names an element but is neither a stem nor a
// branch.
TEST(FiveElementColor, OneStemOrBranchOnly) {
    const struct {
        const char* text;
        std::optional<quint32> argb;
    } cases[] = {{"甲", 0xFF1AAD19}, {"卯", 0xFF1AAD19}, {"丙", 0xFFC0281B}, {"午", 0xFFC0281B},
                 {"戊", 0xFF8A7226}, {"戌", 0xFF8A7226}, {"丑", 0xFF8A7226}, {"庚", 0xFFE29636},
                 {"酉", 0xFFE29636}, {"癸", 0xFF3478F6}, {"亥", 0xFF3478F6}, {"甲子", std::nullopt},
                 {"", std::nullopt},      {"金", std::nullopt}};
    for (const auto& c : cases) {
        auto got = fiveElementColor(QString::fromUtf8(c.text));
        // Must be an ASSERT: when the two sides disagree, the comparison below would read an empty
        // optional.
        ASSERT_EQ(got.has_value(), c.argb.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->rgba(), *c.argb) << c.text;
        }
    }
}

TEST(ThemeColours, PickedByBrightness) {
    EXPECT_EQ(themeSubtleTextColor(lightTheme()).rgba(), 0xFF7B7B7Bu);
    EXPECT_EQ(themeSubtleTextColor(darkTheme()).rgba(), 0xFF959595u);
    EXPECT_EQ(themeCardColor(darkTheme()).rgba(), 0xFF2C3C2Cu);
    EXPECT_EQ(themePageColor(darkTheme()).rgba(), 0xFF3C3C3Cu);
    EXPECT_EQ(themeLineColor(lightTheme()).rgba(), 0xFFE8E8E8u);
    EXPECT_EQ(themeTextColor(darkTheme()).rgba(), 0xFFFFFFFFu);
}

TEST(KaiFont, KaiFaceWhenInstalledElseTheApplicationFamilyAtTheSameSize) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    // The same size and weight are asked of both fonts, so plain is the yardstick for kai on a
    // machine with the Kai face as well as on one without.
    const QFont plain = uiFont(ctx, 15, QFont::Bold);
    const QFont kai = kaiFont(ctx, 15, QFont::Bold);
    EXPECT_EQ(kai.pixelSize(), plain.pixelSize());
    EXPECT_EQ(kai.weight(), plain.weight());
    if (kaiFamily().isEmpty()) {
        // QFontInfo tells the font that is really used, where QFont would only repeat the family
        // that was requested.
        EXPECT_EQ(QFontInfo(kai).family(), QFontInfo(plain).family());
    } else {
        // The face really drawn is the Kai one, not a substitute.
        EXPECT_EQ(QFontInfo(kai).family(), kaiFamily());
        // Characters the Kai face lacks still come from the application's family.
        EXPECT_EQ(kai.families().value(1), QApplication::font().family());
    }
}

// Column widths are relations between the wished widths, the wished total and the room offered;
// the numbers below follow one row of each kind through the rule.
TEST(LayoutDelegates, PickerColumnsShareTheSpareWidthAtTheEnds) {
    EvenRowLayoutDelegate three{{40, 60, 80}, 300};
    auto r = three.layout({400, 200});
    ASSERT_EQ(r.size(), 3u);
    // used 300, spare 300 − 240 = 60: the first and the last column get 30 each, the middle none.
    EXPECT_DOUBLE_EQ(r[0].x(), 50);
    // Each column is its wished width plus 20, and the end ones add their 30: 40 + 20 + 30 = 90,
    // 60 + 20 = 80, 80 + 20 + 30 = 130, together 300. The row is centred in the 400 offered, so it
    // starts at (400 − 300) / 2 = 50, and the last column starts at 50 + 90 + 80 = 220.
    EXPECT_DOUBLE_EQ(r[0].width(), 90);
    EXPECT_DOUBLE_EQ(r[1].width(), 80);
    EXPECT_DOUBLE_EQ(r[2].width(), 130);
    EXPECT_DOUBLE_EQ(r[2].x(), 220);
    EXPECT_DOUBLE_EQ(r[1].height(), 200);

    // The wished total of 200 does not fit into 150, so the row uses 150 and starts at 0. The
    // columns need 2 × (50 + 20) = 140, and the 10 left are split in two: 50 + 20 + 5 = 75 each.
    EvenRowLayoutDelegate two{{50, 50}, 200};
    auto t = two.layout({150, 100});  // narrower than the content: used 150, spare 10
    EXPECT_DOUBLE_EQ(t[0].x(), 0);
    EXPECT_DOUBLE_EQ(t[0].width(), 75);
    EXPECT_DOUBLE_EQ(t[1].width(), 75);

    // A single column is first and last at once and takes all the spare width: the full 120,
    // centred at (300 − 120) / 2 = 90. The height expected here is 105 although 100 is offered,
    // whereas the 200 offered to the three columns came back unchanged.
    EvenRowLayoutDelegate one{{50}, 120};
    auto o = one.layout({300, 100});
    EXPECT_EQ(o[0], QRectF(90, 0, 120, 105));
}

// The sheet's top edge is the area's height minus the part of the sheet already risen. Half way
// up, a sheet of 324 starts at 800 − 162 = 638; fully up, one of 100 starts at 800 − 100 = 700. A
// content of 500 is cut to 324 in this area, while one of 100 keeps its height.
TEST(LayoutDelegates, BottomSheetRisesWithProgress) {
    BottomSheetLayoutDelegate d{0.5, 20};
    EXPECT_EQ(d.place({600, 800}, 500), QRectF(0, 800 - 324 * 0.5, 600, 324));
    d.progress = 1;
    EXPECT_EQ(d.place({600, 800}, 100), QRectF(0, 700, 600, 100));
}

TEST(AppButton, DropsFieldFocusBeforeItsActionAndActsWithoutFocusToo) {
    Fixture f;
    auto* page = new QWidget;
    auto* field = new QLineEdit(page);
    // Starts as true, so the check for false further down can pass only if the action ran and saw
    // the field without focus.
    bool focusWhenRun = true;
    int runs = 0;
    auto* b = AppButton::withText("确定", uiFont(f.ctx, 16), Qt::black, [&] {
        focusWhenRun = field->hasFocus();
        ++runs;
    }, page);
    b->setGeometry(0, 40, 100, 40);
    auto* l = new QVBoxLayout(page);
    l->addWidget(field);
    l->addWidget(b);
    f.router->addWidget(page);
    f.router->setCurrentWidget(page);
    // hasFocus() is true only inside the active window, so the window is activated before the
    // field is given the focus.
    QApplication::setActiveWindow(f.window.get());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(focusWhenRun);
    // By now the field has lost the focus, so this click covers the case in which there is nothing
    // to drop; the action must still run.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

// A page that drops the keyboard on a tap around its fields: a text field takes only the left button's
// press, so the middle button's (which pastes on its release) and the right one's reach the page too, and
// must not take the keyboard from the field they were meant for.
TEST(DismissKeyboardOnTap, APressOnTheFocusedFieldWithAnyButtonLeavesItTheKeyboard) {
    Fixture f;
    QApplication::setActiveWindow(f.window.get());
    auto* page = new QWidget;
    auto* field = new CappedTextEdit(250, page);
    auto* line = new QLineEdit(page);
    auto* background = new QLabel(QStringLiteral("　"), page);
    auto* l = new QVBoxLayout(page);
    l->addWidget(field);
    l->addWidget(line);
    l->addWidget(background, 1);
    // Called once the fields and the background are children of the page, and before the page goes
    // on screen.
    dismissKeyboardOnTap(page);
    f.router->addWidget(page);
    f.router->setCurrentWidget(page);
    settle();
    struct Row {
        const char* what;
        QWidget* focusedBefore;
        QWidget* pressed;
        Qt::MouseButton button;
        QWidget* focusedAfter;
    };
    // The presses go to field->viewport(), because a text edit receives its mouse events there,
    // while the focus belongs to the edit itself. That is why pressed and focusedAfter name
    // different widgets. A null focusedAfter means that no widget of the application has the
    // focus.
    const Row rows[] = {
        {"middle button on the field with the keyboard", field, field->viewport(), Qt::MiddleButton, field},
        {"middle button on another field", line, field->viewport(), Qt::MiddleButton, field},
        {"right button on the field with the keyboard", field, field->viewport(), Qt::RightButton, field},
        {"left button on the field", line, field->viewport(), Qt::LeftButton, field},
        {"left button on the page around the fields", field, background, Qt::LeftButton, nullptr},
        {"middle button on the page around the fields", field, background, Qt::MiddleButton, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row sets its own starting focus, so its result does not depend on where the
        // previous row left it.
        r.focusedBefore->setFocus();
        ASSERT_TRUE(r.focusedBefore->hasFocus());
        QTest::mousePress(r.pressed, r.button, {}, QPoint(8, 8));
        QTest::mouseRelease(r.pressed, r.button, {}, QPoint(8, 8));
        // Lets queued focus changes happen before the check, so that a loss of focus that comes
        // late is noticed too.
        settle();
        EXPECT_EQ(QApplication::focusWidget(), r.focusedAfter);
    }
    // The field that kept the keyboard takes the keys typed next.
    field->setFocus();
    field->setPlainText(QStringLiteral("ab"));
    // setPlainText() leaves the text cursor at the start; from the end, the typed letters land
    // behind "ab".
    field->moveCursor(QTextCursor::End);
    QTest::mouseClick(field->viewport(), Qt::MiddleButton, {}, QPoint(8, 8));
    // The keys go to whatever widget has the focus rather than to the field by name, so a field
    // that lost it would not receive them. Only the end of the text is compared, so anything a
    // middle click may insert ahead of the letters does not matter.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("CD"));
    EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("CD"))) << field->toPlainText().toStdString();
}

// A row takes part in a choice only if it has a callback; without one it is built disabled. The
// row does not own the group's value: it reports its own value and is told the group's through
// setGroupValue().
TEST(RadioRow, WithoutCallbackDisabledAndChoosingCallsWithItsValue) {
    Fixture f;
    RadioRow::Options o;
    o.value = 2;
    o.groupValue = 1;
    o.label = "节气";
    RadioRow inert(f.ctx, o);
    EXPECT_FALSE(inert.isEnabled());
    int got = -1;
    o.onChanged = [&](int v) { got = v; };
    RadioRow live(f.ctx, o);
    // The row has no layout to size it, so it is given its preferred size before the click
    // position is worked out from its height.
    live.resize(live.sizeHint());
    EXPECT_TRUE(live.isEnabled());
    QTest::mouseClick(&live, Qt::LeftButton, {}, QPoint(5, live.height() / 2));
    EXPECT_EQ(got, 2);
    // The group value now equals the row's own value of 2, and that equality is what makes it
    // selected.
    live.setGroupValue(2);
    EXPECT_TRUE(live.isSelected());
    // An explicit 0.0 is kept as no indent at all and is not taken for a missing argument, which
    // gives 20.
    ListDivider full(f.ctx, 0.0), dflt(f.ctx);
    EXPECT_EQ(full.indent(), 0);
    EXPECT_EQ(dflt.indent(), 20);
}

TEST(SignInPrompt, OutsideTapOpensNothingAndGoToLoginStacksTheLoginPage) {
    Fixture f;
    f.router->pushNamed("/home");
    QWidget* home = f.router->currentPage();
    // Two levels, because two things are asked: the outer optional tells whether the dialog
    // finished at all, the inner one whether it finished with an answer. A tap outside must give a
    // filled outer and an empty inner one.
    std::optional<std::optional<bool>> result;
    ModalDialog* d = showLoginRequiredDialog(home, f.ctx);
    QObject::connect(d, &ModalDialog::finished, [&](std::optional<bool> r) { result = r; });
    EXPECT_EQ(d->title(), "提示");
    ASSERT_TRUE(d->action("取消"));
    ASSERT_TRUE(d->action("去登录"));
    // The dialog widget also covers the area around its box, so a point near its corner counts as
    // a tap outside.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(f.router->routeStack(), QStringList{"/home"});

    // Lets the closing of the first dialog run to its end before the next one is opened.
    settle();
    {
        auto* page = new QWidget(f.window.get());
        // A QPointer turns null when its object is destroyed, which makes it possible to ask after
        // the dialog without touching freed memory.
        QPointer<ModalDialog> orphan = showLoginRequiredDialog(page, f.ctx);
        delete page;  // the page that opened it is closed
        settle();
        EXPECT_TRUE(orphan.isNull());
    }
    ModalDialog* d2 = showLoginRequiredDialog(home, f.ctx);
    // Choosing to sign in must put the login page on top of the home page, not in its place, so
    // that going back leads home again.
    QTest::mouseClick(d2->action("去登录"), Qt::LeftButton);
    EXPECT_EQ(f.router->routeStack(), (QStringList{"/home", "/login/login"}));
}

TEST(CalendarSheet, EmptyUntilTheCalendarPageFillsTheHook) {
    Fixture f;
    BottomSheet* s = showCalendarSheet(f.window.get(), f.ctx);
    EXPECT_TRUE(s->content()->findChild<QWidget*>("PlaceholderPage"));
    // The sheet slides in over time, so its final geometry can be checked only once the progress
    // has reached 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->progress() >= 1.0; }, 60000));
    EXPECT_DOUBLE_EQ(s->progress(), 1.0);
    EXPECT_EQ(s->content()->height(), 560);
    // QRect::bottom() is top + height − 1, so a sheet that touches the lower edge of the 768 high
    // window ends at 767.
    EXPECT_EQ(s->content()->geometry().bottom(), f.window->height() - 1);
    QPointer<BottomSheet> gone(s);
    // A tap on the barrier must not just hide the sheet but destroy it, and this happens with a
    // delay, hence the wait on the QPointer.
    s->tapBarrier();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 60000));

    // The hook belongs to the context and is looked up when a sheet is opened, so the second sheet
    // gets the real page though the first one showed a placeholder.
    embeddedPages(f.ctx).calendarSheetPage = [](AppContext&) {
        auto* w = new QLabel("calendar");
        w->setObjectName("CalendarPage");
        return w;
    };
    BottomSheet* s2 = showCalendarSheet(f.window.get(), f.ctx);
    EXPECT_TRUE(s2->content()->findChild<QWidget*>("CalendarPage"));
}

TEST(OpenExternalUrl, RefusesTextThatIsNoAddress) {
    Fixture f;
    EXPECT_TRUE(openExternalUrl(f.ctx, "https://example.invalid/a?t=1"));
    EXPECT_FALSE(openExternalUrl(f.ctx, "not an address"));
    EXPECT_FALSE(openExternalUrl(f.ctx, ""));
    // The single entry comes from the first call: the refused texts never reached the platform's
    // opener.
    ASSERT_EQ(f.platform.urlOpener.opened.size(), 1u);
}

TEST(Feedback, ToastAndLoadingWithTimedDismissal) {
    Fixture f;
    QStringList seen;
    setToastObserver([&](const QString& t) { seen << t; });
    showToast(f.window.get(), "操作成功");
    EXPECT_EQ(visibleToast(f.window.get()), "操作成功");
    EXPECT_EQ(seen, QStringList{"操作成功"});
    // The observer holds a reference to the local list, so it has to be removed before the test
    // returns. The toasts below are no longer recorded.
    setToastObserver({});
    // The screen says how long its toast stays; 2 s unless it says otherwise.
    EXPECT_EQ(visibleToastDuration(f.window.get()), 2000);
    // A later toast takes over at once: both the visible text and its duration are those of the
    // newest one.
    showToast(f.window.get(), "文件已保存", 3000);
    EXPECT_EQ(visibleToastDuration(f.window.get()), 3000);
    // Timed from before the toast: a pause of the test between the two never shortens what is measured.
    QElapsedTimer shown;
    shown.start();
    showToast(f.window.get(), "保存成功", 150);
    EXPECT_EQ(visibleToastDuration(f.window.get()), 150);
    while (!visibleToast(f.window.get()).isEmpty() && shown.elapsed() < 60000) QTest::qWait(10);
    EXPECT_TRUE(visibleToast(f.window.get()).isEmpty());
    // The lower bound is 10 ms under the 150 asked for, which leaves room for the rounding of
    // timer and clock; a toast that vanished at once would still fail.
    EXPECT_GE(shown.elapsed(), 140);

    showLoading(f.router);
    showLoading(f.router);  // one indicator per window
    EXPECT_TRUE(isLoadingShown(f.window.get()));
    // The timer may fire late on a busy machine; what matters is that it fires on its own.
    QElapsedTimer waited;
    waited.start();
    // Dismissal is only scheduled here, so the indicator must still be up in the next line. The
    // one dismissal has to be enough although loading was shown twice.
    scheduleLoadingDismiss(f.window.get(), 50);
    EXPECT_TRUE(isLoadingShown(f.window.get()));
    while (isLoadingShown(f.window.get()) && waited.elapsed() < 60000) QTest::qWait(10);
    EXPECT_FALSE(isLoadingShown(f.window.get()));
    EXPECT_GE(waited.elapsed(), 40);
    dismissLoading(f.window.get());  // nothing shown: nothing happens
}

namespace {
// The contrast ratio of two opaque colours, as the web's accessibility guidelines define it.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is taken from its sRGB coding to linear light, then
    // weighted by how bright the eye sees it, green most and blue least. Black gives 0 and white
    // gives 1.
    auto luminance = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

TEST(Toast, ReadableAndSetOffFromThePageInBothThemes) {
    const QPalette saved = QApplication::palette();
    for (const AppTheme* theme : {&lightTheme(), &darkTheme()}) {
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        QApplication::setPalette(paletteFor(*theme));
        // A new window for each theme, so the search for the toast by name cannot find the one of
        // the previous round.
        QWidget window;
        window.resize(1280, 768);
        window.setAutoFillBackground(true);
        // The page colour is set on the window itself, since the toast is to be judged against the
        // scaffold background it lies on.
        QPalette page = window.palette();
        page.setColor(QPalette::Window, theme->scaffoldBackground);
        window.setPalette(page);
        window.show();
        showToast(&window, QStringLiteral("请检查网络连接"));
        QApplication::processEvents();
        auto* toast = window.findChild<QLabel*>(QStringLiteral("Toast"));
        ASSERT_TRUE(toast);

        const ToastColours c = toastColours(window.palette());
        EXPECT_EQ(c.background, theme->scheme.inverseSurface);
        EXPECT_EQ(c.text, theme->scheme.onInverseSurface);
        // 4.5 is the usual accessibility minimum for normal text, and 3.0 below the one for shapes
        // that have to be told from their surroundings.
        EXPECT_GE(contrast(c.text, c.background), 4.5);
        EXPECT_GE(contrast(c.background, theme->scaffoldBackground), 3.0) << "the toast stands out from the page";

        // Drawn in those colours: the box inside its padding, and the strokes of the text.
        const QImage shot = toast->grab().toImage();
        // Four pixels in from the left, at half height, lies in the padding: clear of the corners
        // and of the text.
        EXPECT_EQ(QColor(shot.pixel(4, shot.height() / 2)), c.background);
        // Smoothed letter edges are blends of text and background with less contrast, so the
        // strongest pixel is the one nearest to the pure text colour. If no text were drawn, the
        // maximum would stay at 1 and miss the expected ratio.
        double strongest = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                strongest = std::max(strongest, contrast(QColor(shot.pixel(x, y)), c.background));
        EXPECT_NEAR(strongest, contrast(c.text, c.background), 0.5);
        if (const QString dir = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR"); !dir.isEmpty())
            window.grab().save(dir + (theme->dark ? "/toast-dark.png" : "/toast-light.png"));
    }
    // The palette belongs to the whole application; without this, later tests in the same process
    // would run with the dark one, the last of the loop.
    QApplication::setPalette(saved);
}

TEST(Toast, AShortMessageStaysOnOneLineAndALongOneWrapsWithinTwoThirdsOfTheWindow) {
    QWidget window;
    window.resize(1280, 768);
    window.show();
    showToast(&window, QStringLiteral("文件已保存到电脑的下载目录中"));
    QApplication::processEvents();
    auto* toast = window.findChild<QLabel*>(QStringLiteral("Toast"));
    ASSERT_TRUE(toast);
    const int lineHeight = toast->fontMetrics().height();
    // Two lines of text alone would be 2 × lineHeight high; the 20 on top allow for the padding
    // around a single line.
    EXPECT_LT(toast->height(), 2 * lineHeight + 20) << "one line and its padding";

    // 120 equal wide characters without a space, so the text has to be broken between characters
    // and cannot rely on word gaps.
    const QString longText(120, QChar(0x5B57));
    showToast(&window, longText);
    QApplication::processEvents();
    toast = nullptr;
    // The first toast may still be a child of the window under the same object name, so the new
    // one is picked by its text.
    for (auto* t : window.findChildren<QLabel*>(QStringLiteral("Toast")))
        if (t->text() == longText) toast = t;
    ASSERT_TRUE(toast);
    EXPECT_LE(toast->width(), 1280 * 2 / 3);
    EXPECT_GT(toast->height(), 2 * lineHeight) << "several lines";
}

TEST(SquareImageCropper, StartsAtEightyPercentAndCropsASquare) {
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    SquareImageCropper c;
    c.resize(400, 300);
    EXPECT_FALSE(c.setImageData("not a picture"));
    ASSERT_TRUE(c.setImageData(bytes));
    // The rectangle is in pixels of the picture, not of the 400 × 300 widget. Its side is 80 % of
    // the shorter edge, 0.8 × 100 = 80, and it is centred: (200 − 80) / 2 = 60 and (100 − 80) / 2
    // = 10.
    EXPECT_EQ(c.cropRect(), QRectF(60, 10, 80, 80));
    c.setCropRect(QRectF(180, -10, 500, 500));  // kept inside the picture, square
    // The side of 500 shrinks to the picture's height of 100. The left edge then moves from 180
    // back to 100, so that the right one ends at 200, and the top moves from −10 to 0.
    EXPECT_EQ(c.cropRect(), QRectF(100, 0, 100, 100));
    // The argument is the largest side wanted, and 0 sets no limit. The crop of 100 is therefore
    // returned as it is for 0 and for 400, and only 40 scales it down.
    EXPECT_EQ(c.croppedSquare(0).size(), QSize(100, 100));
    EXPECT_EQ(c.croppedSquare(400).size(), QSize(100, 100)) << "never enlarged";
    const QImage small = c.croppedSquare(40);
    EXPECT_EQ(small.size(), QSize(40, 40));
    EXPECT_EQ(small.pixelColor(20, 20), QColor(Qt::red));
}

TEST(HomePage, EntriesKeepTheirPagesAndEveryTapChecksTheSignIn) {
    Fixture f;
    int checks = 0;
    // Installed before the home page is opened, so that the count would also include a check made
    // while the page is being built. The total of 4 below shows there is none.
    HomePage::setLoginCheck(f.ctx, [&](QObject*) { ++checks; });
    f.router->pushNamed("/home");
    auto* home = qobject_cast<HomePage*>(f.router->currentPage());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->selectedIndex(), 0);
    ASSERT_TRUE(home->entryPage(0));
    EXPECT_EQ(home->entryPage(0)->property("route").toString(), "/account/about");
    QStringList labels;
    for (int i = 0; i < HomePage::kEntryCount; ++i) labels << qobject_cast<QLabel*>(home->navEntry(i))->text();
    EXPECT_EQ(labels, (QStringList{"账号", "六爻", "六壬", "奇门", "案例", "日历", "模块"}));

    QTest::mouseClick(home->navEntry(2), Qt::LeftButton);
    EXPECT_EQ(home->selectedIndex(), 2);
    QPointer<QWidget> liuren = home->entryPage(2);
    EXPECT_EQ(liuren->property("route").toString(), "/liuren/detail");
    home->onHomeNavTap(4);
    home->onHomeNavTap(2);
    // The same object as before the visit to entry 4: a page is built once and then kept, so what
    // the user did on it survives a change of entry.
    EXPECT_EQ(home->entryPage(2), liuren.data());  // kept alive
    home->onHomeNavTap(2);                         // the selected entry still checks
    // One check for each tap: the click on entry 2, then the taps on 4, 2 and 2 again.
    EXPECT_EQ(checks, 4);
    // Qt writes the alpha first in #AARRGGBB, so this is the opaque colour of the selected entry;
    // indexOf() gives −1 if it is absent.
    EXPECT_NE(home->navEntry(2)->styleSheet().indexOf("#ff34a471"), -1);
}

TEST(HomePage, TheModuleEntryShowsTheModuleLibrary) {
    Fixture f;
    f.router->pushNamed("/home");
    auto* home = qobject_cast<HomePage*>(f.router->currentPage());
    ASSERT_TRUE(home);
    home->onHomeNavTap(HomePage::kModuleLibraryEntry);
    EXPECT_EQ(home->entryPage(HomePage::kModuleLibraryEntry)->objectName(), "PlaceholderPage");  // none installed
    // A second context and home page, because the first home page has already built the
    // placeholder for this entry.
    Fixture g;
    embeddedPages(g.ctx).moduleLibraryPage = [](AppContext&) {
        auto* w = new QWidget;
        w->setObjectName("library");
        return w;
    };
    g.router->pushNamed("/home");
    auto* home2 = qobject_cast<HomePage*>(g.router->currentPage());
    QTest::mouseClick(home2->navEntry(HomePage::kModuleLibraryEntry), Qt::LeftButton);
    EXPECT_EQ(home2->entryPage(HomePage::kModuleLibraryEntry)->objectName(), "library");
}

TEST(ModuleLibrary, ARegisteredModulePageOrAPlaceholderThatSaysSo) {
    Fixture f;
    EXPECT_FALSE(hasModulePage(f.ctx, "六壬"));
    // The page comes back without a parent, so the caller has to own it.
    std::unique_ptr<QWidget> missing(buildModulePage(f.ctx, "六壬"));
    EXPECT_EQ(missing->objectName(), "ModulePlaceholder");
    EXPECT_EQ(missing->property("module").toString(), "六壬");
    registerModulePage(f.ctx, "六壬", [](AppContext&) {
        auto* w = new QWidget;
        w->setObjectName("liuren");
        return w;
    });
    EXPECT_TRUE(hasModulePage(f.ctx, "六壬"));
    std::unique_ptr<QWidget> page(buildModulePage(f.ctx, "六壬"));
    EXPECT_EQ(page->objectName(), "liuren");
}

// The rule is strict: at most one leading hash, then exactly six hex digits and nothing else.
// Eight digits with an alpha, a doubled hash and a leading space are refused, and an accepted
// colour is fully opaque.
TEST(HexColour, SixDigitsInEitherCaseWithOrWithoutHash) {
    const struct {
        const char* text;
        std::optional<quint32> argb;
    } cases[] = {{"f4de22", 0xFFF4DE22}, {"#F4DE22", 0xFFF4DE22}, {"000000", 0xFF000000}, {"#00ff7F", 0xFF00FF7F},
                 {"", std::nullopt},     {"#", std::nullopt},         {"12345", std::nullopt}, {"1234567", std::nullopt},
                 {"ff0000ff", std::nullopt}, {"gg0000", std::nullopt}, {"##ff0000", std::nullopt}, {" ff0000", std::nullopt}};
    for (const auto& c : cases) {
        auto got = parseHexColour(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.argb.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->rgba(), *c.argb) << c.text;
        }
    }
    EXPECT_EQ(colorToHex(QColor(0, 0, 0)), "000000");
    EXPECT_EQ(colorToHex(QColor(0x0a, 0x0b, 0x0c, 0x80)), "0a0b0c");  // no alpha
    EXPECT_EQ(colorToHex(QColor::fromRgba(0xFFF4DE22)), "f4de22");

    fakes::FakePlatform platform;
    // Three cases for a stored colour: Qian has a valid text, Kan one that cannot be parsed, and
    // Li none. The last two both fall back to the setting's own default.
    platform.preferences.stored = {{"dynamicColorQian", std::string("#00FF00")}, {"dynamicColorKan", std::string("zz")}};
    AppPreferences prefs;
    prefs.load(platform.preferences);
    EXPECT_EQ(storedHexColour(prefs, settings::dynamicColorQian), QColor(0, 255, 0));
    EXPECT_EQ(storedHexColour(prefs, settings::dynamicColorKan), QColor(0x70, 0x5f, 0x59));  // its default
    EXPECT_EQ(storedHexColour(prefs, settings::dynamicColorLi), QColor(0xd3, 0x42, 0x42));
}

TEST(ToggleSwitch, ATapAsksForTheOtherStateAndTheOwnerDecides) {
    Fixture f;
    std::vector<bool> asked;
    ToggleSwitch sw(f.ctx, true, [&](bool v) { asked.push_back(v); }, 0.8);
    sw.resize(sw.sizeHint());
    sw.show();
    // The scale of 0.8 applies to the base size of 52 × 32 before the conversion to pixels.
    EXPECT_EQ(sw.sizeHint(), QSize(px(f.ctx, 52 * 0.8), px(f.ctx, 32 * 0.8)));
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_TRUE(sw.isOn());  // unchanged until the owner says
    sw.setOn(false);
    QTest::mouseClick(&sw, Qt::LeftButton);
    // Two taps, two requests: setOn() between them changed the state without calling the callback,
    // so an owner may call it from there without starting a loop.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

TEST(AppQuit, ThePreferencesArePersistedBeforeTheApplicationEnds) {
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());
    ctx.preferences().load(platform.preferences);
    std::vector<std::string> order;
    platform.preferences.deferWrites = true;
    ctx.preferences().prefsSetInt("isServiceModeVal", 1, [&](bool ok) { order.push_back(ok ? "stored" : "failed"); });
    // Stands in for the real end of the application, which would take the test process with it,
    // and records when it would have come.
    setQuitHandler(ctx, [&](int status) { order.push_back("quit " + std::to_string(status)); });
    quitApplication(ctx, 0);
    // Quitting has to see the outstanding write through first. Otherwise "quit 0" would come
    // before "stored", or "stored" would be missing and the setting lost.
    EXPECT_EQ(order, (std::vector<std::string>{"stored", "quit 0"}));
}

TEST(ServiceModeSetting, ReadAsStoredAndNeverWrappedRound) {
    // 4294967297 is 2^32 + 1: cut to 32 bits it would turn into 1, a valid mode nobody stored, so
    // it is held at the largest int instead. In the same way −4294967296 would turn into 0 and is
    // held at the smallest. A missing value and a text, even "1", read as 0.
    const std::pair<std::optional<PrefValue>, int> cases[] = {
        {std::nullopt, 0}, {PrefValue(std::int64_t{0}), 0}, {PrefValue(std::int64_t{1}), 1},
        {PrefValue(std::int64_t{2}), 2}, {PrefValue(std::int64_t{4294967297}), std::numeric_limits<int>::max()},
        {PrefValue(std::int64_t{-4294967296}), std::numeric_limits<int>::min()}, {PrefValue(std::string("1")), 0}};
    for (const auto& [stored, mode] : cases) {
        fakes::FakePlatform platform;
        if (stored) platform.preferences.stored = {{"isServiceModeVal", *stored}};
        AppPreferences prefs;
        prefs.load(platform.preferences);
        EXPECT_EQ(readServiceMode(prefs), mode);
    }
}

// A scroll area follows a drag that starts on a button without the button acting, a tap still acts,
// and enabling twice feeds each movement once.
TEST(DragScrolling, DragScrollsWithoutClickingAndATapStillClicks) {
    QScrollArea area;
    area.resize(200, 50);
    // Hides only the bar; its value still tells how far the content has moved.
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    int clicks = 0;
    // Twenty buttons make the row far wider than the 200 px of the area, so there is something to
    // scroll.
    for (int i = 0; i < 20; ++i) {
        auto* b = new QPushButton(QStringLiteral("标签%1").arg(i));
        QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
        layout->addWidget(b);
    }
    // The row gets its layout and buttons before this call, as QScrollArea requires for a widget
    // that it does not resize itself. The area owns the row from here on.
    area.setWidget(row);
    enableDragScrolling(&area);
    enableDragScrolling(&area);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Asked only after the area is on screen, because the layout has given its items their places
    // by then.
    auto* button = qobject_cast<QPushButton*>(row->childAt(layout->itemAt(0)->geometry().center()));
    ASSERT_NE(button, nullptr);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // Small steps with a pause, like a hand's movement. The positions are relative to the button,
    // which moves along with the content once the area scrolls.
    for (int x = 10; x >= -60; x -= 10) QTest::mouseMove(button, QPoint(x, 10), 20);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-60, 10), 20);
    // The scrolling may lag behind the events, so this waits up to 200 × 10 ms but stops as soon
    // as the distance is reached.
    for (int i = 0; i < 200 && area.horizontalScrollBar()->value() < 60; ++i) QTest::qWait(10);
    EXPECT_GE(area.horizontalScrollBar()->value(), 60);
    EXPECT_EQ(clicks, 0);
    // The press that began the drag must also be withdrawn from the button, or it would stay drawn
    // as pressed.
    EXPECT_FALSE(button->isDown());

    // The first button may have been scrolled out of view, so the tap goes to the one now under
    // the middle of the 200 × 50 area.
    auto* visible = qobject_cast<QPushButton*>(row->childAt(row->mapFrom(&area, QPoint(100, 25))));
    ASSERT_NE(visible, nullptr);
    QTest::mouseClick(visible, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
