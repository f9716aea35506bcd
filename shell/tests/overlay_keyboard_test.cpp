// An open dialog or sheet keeps the keyboard: Tab stays inside it, nothing typed reaches the page under
// its barrier, Escape closes the topmost as a tap beside it would (or as its cancel action, or not at all
// where neither closes it), and the focus goes back to where it was when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::ui;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A page with two fields in the tab chain, the first holding a number the user typed.
struct Page {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* number = nullptr;
    QLineEdit* other = nullptr;
    Page() {
        window->resize(1280, 768);
        auto* l = new QVBoxLayout(window.get());
        auto* router = new AppRouter(ctx, window.get());
        l->addWidget(router);
        ctx.setRouter(router);
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        number = new QLineEdit(page);
        number->setObjectName(QStringLiteral("number"));
        other = new QLineEdit(page);
        col->addWidget(number);
        col->addWidget(other);
        router->addWidget(page);
        router->setCurrentWidget(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        number->setFocus();
        press(Qt::Key_7);
    }
    QWidget* page() const { return number->parentWidget(); }
    // A key as the window system delivers it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(window->windowHandle(), key, mods);
        settle();
    }
    QWidget* focus() const { return window->focusWidget(); }
};

bool within(const QWidget* layer, const QWidget* w) { return w && (w == layer || layer->isAncestorOf(w)); }

// A sheet's content with two fields of its own.
QWidget* twoFields() {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    for (const char* name : {"sheetFieldA", "sheetFieldB"}) {
        auto* f = new QLineEdit(box);
        f->setObjectName(QString::fromUtf8(name));
        col->addWidget(f);
    }
    box->setFixedHeight(200);
    return box;
}

BottomSheet* quickSheet(QWidget* anchor, QWidget* content) {
    BottomSheet::Options o;
    o.durationMs = 1;
    return new BottomSheet(anchor, content, o);
}

enum class OnEscape { Closes, Cancels, Stays };

}  // namespace

// Each kind of layer of the program: keys typed while it is open never reach the page under it, and
// Escape does what the kind calls for.
TEST(OverlayKeyboard, AnOpenLayerKeepsTheKeyboardAndEscapeClosesItAsItsKindSays) {
    struct Case {
        const char* what;
        std::function<Overlay*(Page&, std::optional<std::optional<bool>>&)> open;
        OnEscape escape;
    };
    auto watch = [](ModalDialog* d, std::optional<std::optional<bool>>& result) {
        QObject::connect(d, &ModalDialog::finished, d, [&result](std::optional<bool> r) { result = r; });
        return d;
    };
    const Case cases[] = {
        {"the sign-in prompt (a tap beside closes it)", [&](Page& p, auto& result) -> Overlay* {
             return watch(showLoginRequiredDialog(p.page(), p.ctx), result);
         }, OnEscape::Closes},
        {"a dialog with a field that a tap beside leaves open, with a cancel action", [&](Page& p, auto& result) -> Overlay* {
             auto* d = watch(new ModalDialog(p.page(), p.ctx, QStringLiteral("输入数字"), false), result);
             d->addBody(new QLineEdit);
             d->setEscapeAction(d->addAction(QStringLiteral("取消"), Qt::black, [](ModalDialog& dlg) { dlg.finish(false); }));
             d->addAction(QStringLiteral("确认"), Qt::black, [](ModalDialog& dlg) { dlg.finish(true); });
             return d;
         }, OnEscape::Cancels},
        {"a question that neither a tap beside nor Escape closes", [&](Page& p, auto& result) -> Overlay* {
             auto* d = watch(new ModalDialog(p.page(), p.ctx, QStringLiteral("提示"), false), result);
             d->addAction(QStringLiteral("取消"), Qt::black, [](ModalDialog& dlg) { dlg.finish(false); });
             return d;
         }, OnEscape::Stays},
        {"the calendar sheet (nothing in it takes the focus)", [&](Page& p, auto&) -> Overlay* {
             return showCalendarSheet(p.page(), p.ctx);
         }, OnEscape::Closes},
        {"a sheet with fields", [&](Page& p, auto&) -> Overlay* { return quickSheet(p.page(), twoFields()); },
         OnEscape::Closes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        ASSERT_EQ(p.focus(), p.number);
        std::optional<std::optional<bool>> result;
        QPointer<Overlay> layer = c.open(p, result);
        settle();
        EXPECT_TRUE(within(layer, p.focus()));
        for (int i = 0; i < 3; ++i) p.press(Qt::Key_Tab);
        p.press(Qt::Key_Backtab);
        p.press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(within(layer, p.focus()));
        p.press(Qt::Key_5);
        EXPECT_EQ(p.number->text(), QStringLiteral("7"));
        EXPECT_EQ(p.other->text(), QString());

        p.press(Qt::Key_Escape);
        QTest::qWait(20);
        settle();
        if (c.escape == OnEscape::Stays) {
            ASSERT_TRUE(layer && layer->isVisible());
            EXPECT_FALSE(result.has_value());
            EXPECT_TRUE(within(layer, p.focus()));
            static_cast<ModalDialog*>(layer.data())->action(QStringLiteral("取消"))->click();
            settle();
        } else {
            EXPECT_TRUE(!layer || !layer->isVisible() || !layer->holdsKeyboard());
            if (c.escape == OnEscape::Cancels) {
                EXPECT_EQ(result, std::optional<std::optional<bool>>(false));
            } else if (result) {
                EXPECT_FALSE(result->has_value());  // closed as a tap beside it closes it: without a result
            }
        }
        // The number field has the keyboard again, and what is typed goes on where it was.
        EXPECT_EQ(p.focus(), p.number);
        p.press(Qt::Key_8);
        EXPECT_EQ(p.number->text(), QStringLiteral("78"));
    }
}

// A dialog's first field has the keyboard as the dialog opens wherever it sits in the body (in a row of a
// picker), its text selected so that what is typed takes its place; fields hidden, disabled or read-only
// are passed over, and the page's field gets the keyboard back after.
TEST(OverlayKeyboard, ADialogsFirstFieldDeepInItsBodyTakesTheKeysTypedAsItOpens) {
    Page p;
    auto* d = new ModalDialog(p.page(), p.ctx, QStringLiteral("颜色设置"), true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    auto* row = new QWidget(body);
    auto* line = new QHBoxLayout(row);
    auto* readOnly = new QLineEdit(QStringLiteral("只读"), row);
    readOnly->setReadOnly(true);
    auto* hidden = new QLineEdit(row);
    auto* disabled = new QLineEdit(row);
    disabled->setEnabled(false);
    auto* hex = new QLineEdit(QStringLiteral("d34242"), row);
    auto* after = new QLineEdit(row);
    for (QLineEdit* f : {readOnly, hidden, disabled, hex, after}) line->addWidget(f);
    hidden->hide();
    col->addWidget(row);
    d->addBody(body);
    for (char c : std::string("00ff00")) QTest::keyClick(p.window->windowHandle(), c);
    settle();
    EXPECT_EQ(p.focus(), hex);
    EXPECT_EQ(hex->text(), QStringLiteral("00ff00"));
    EXPECT_EQ(after->text(), QString());
    EXPECT_EQ(p.number->text(), QStringLiteral("7"));
    p.press(Qt::Key_Escape);
    EXPECT_EQ(p.focus(), p.number);
}

// A button lets the keyboard of the field being typed in go before its action runs; on a page that holds
// the focus itself (as a chart page does) the press has handed it to the page already. The dialog the
// press opens (保存, then "案例已删除" when the reply comes) gives the keyboard back to the field when it
// closes, by Escape or by one of its buttons. A press on the page itself leaves the page the keyboard.
TEST(OverlayKeyboard, ADialogOpenedByAButtonGivesTheKeyboardBackToTheFieldTypedIn) {
    for (int c = 0; c < 4; ++c) {
        const bool pageHoldsFocus = c < 2, byEscape = c % 2 == 0;
        SCOPED_TRACE(byEscape ? "Escape" : "取消");
        SCOPED_TRACE(pageHoldsFocus ? "a page that holds the focus" : "a page that does not");
        Page p;
        if (pageHoldsFocus) p.page()->setFocusPolicy(Qt::StrongFocus);
        QPointer<ModalDialog> dialog;
        auto* save = AppButton::withText(QStringLiteral("保存"), QFont(), Qt::black, [&] {
            QTimer::singleShot(0, p.page(), [&] {
                dialog = new ModalDialog(p.page(), p.ctx, QStringLiteral("案例已删除"), true);
                dialog->addMessage(QStringLiteral("此案例已在别处删除。"));
                dialog->addAction(QStringLiteral("取消"), Qt::black, [](ModalDialog& d) { d.finish(false); });
            });
        }, p.page());
        p.page()->layout()->addWidget(save);
        settle();
        ASSERT_EQ(p.focus(), p.number);
        auto clickAt = [&](QWidget* w, QPoint at = {}) {
            if (at.isNull()) at = w->rect().center();
            QTest::mouseClick(p.window->windowHandle(), Qt::LeftButton, {}, w->mapTo(p.window.get(), at));
            settle();
        };
        clickAt(save);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(within(dialog, p.focus()));
        if (byEscape)
            p.press(Qt::Key_Escape);
        else
            clickAt(dialog->action(QStringLiteral("取消")));
        settle();
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        EXPECT_EQ(p.focus(), p.number);
        p.press(Qt::Key_8);
        EXPECT_EQ(p.number->text(), QStringLiteral("78"));

        if (!pageHoldsFocus) continue;
        // A press on the page beside its fields leaves the page the keyboard, also after a dialog.
        const QPoint beside(4, p.page()->height() - 4);
        ASSERT_EQ(p.page()->childAt(beside), nullptr);
        clickAt(p.page(), beside);
        ASSERT_EQ(p.focus(), p.page());
        new ModalDialog(p.page(), p.ctx, QStringLiteral("提示"), true);
        settle();
        p.press(Qt::Key_Escape);
        EXPECT_EQ(p.focus(), p.page());
    }
}

// A dialog over a sheet: the newer one keeps the keyboard, one Escape closes one layer, and the focus goes
// back step by step: into the sheet's field, then to the page's.
TEST(OverlayKeyboard, ALayerOverALayerKeepsTheKeyboardInTheTopmost) {
    Page p;
    QPointer<BottomSheet> sheet = quickSheet(p.page(), twoFields());
    settle();
    auto* sheetField = sheet->findChild<QLineEdit*>(QStringLiteral("sheetFieldB"));
    p.press(Qt::Key_Tab);
    p.press(Qt::Key_Tab);
    ASSERT_EQ(p.focus(), sheetField);
    p.press(Qt::Key_1);

    QPointer<ModalDialog> dialog = showLoginRequiredDialog(p.page(), p.ctx);
    settle();
    EXPECT_TRUE(within(dialog, p.focus()));
    for (int i = 0; i < 4; ++i) p.press(Qt::Key_Tab);
    p.press(Qt::Key_2);
    EXPECT_EQ(sheetField->text(), QStringLiteral("1"));
    EXPECT_EQ(p.number->text(), QStringLiteral("7"));

    p.press(Qt::Key_Escape);
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    ASSERT_TRUE(sheet && sheet->holdsKeyboard());
    EXPECT_EQ(p.focus(), sheetField);
    p.press(Qt::Key_3);
    EXPECT_EQ(sheetField->text(), QStringLiteral("13"));

    p.press(Qt::Key_Escape);
    EXPECT_TRUE(!sheet || !sheet->holdsKeyboard());
    EXPECT_EQ(p.focus(), p.number);
}

// Focus given by code to a field of the page under an open sheet comes back into the sheet; the loading
// indicator also keeps the keyboard, and Escape does not dismiss it.
TEST(OverlayKeyboard, FocusGivenBehindALayerReturnsAndTheLoadingIndicatorHoldsKeysToo) {
    Page p;
    QPointer<BottomSheet> sheet = quickSheet(p.page(), twoFields());
    settle();
    p.other->setFocus();
    settle();
    EXPECT_TRUE(within(sheet, p.focus()));
    p.press(Qt::Key_4);
    EXPECT_EQ(p.other->text(), QString());
    p.press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(p.focus(), p.number);

    showLoading(p.page());
    settle();
    p.press(Qt::Key_Tab);
    p.press(Qt::Key_5);
    p.press(Qt::Key_Escape);
    EXPECT_TRUE(isLoadingShown(p.window.get()));
    EXPECT_EQ(p.number->text(), QStringLiteral("7"));
    EXPECT_EQ(p.other->text(), QString());
    dismissLoading(p.window.get());
    settle();
    EXPECT_EQ(p.focus(), p.number);

    // Opened when no field had the focus, it leaves none with it: the focus does not walk on to a field
    // of the page as the sheet goes.
    p.number->clearFocus();
    sheet = quickSheet(p.page(), twoFields());
    settle();
    p.press(Qt::Key_Tab);
    p.press(Qt::Key_Escape);
    QTest::qWait(20);
    settle();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(p.focus(), nullptr);
    p.press(Qt::Key_9);
    EXPECT_EQ(p.number->text(), QStringLiteral("7"));
    EXPECT_EQ(p.other->text(), QString());
}
