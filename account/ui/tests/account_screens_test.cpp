// The account screens as real widgets under the offscreen platform: the form checks, the code button's
// countdown, and the whole account life cycle against the local case server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "TextDrag.h"
#include "client/ClientModule.h"
#include "client/UserStore.h"
#include "account_ui/AccountScreens.h"
#include "account_ui/CodeCountdownButton.h"
#include "shell/AppQuit.h"
#include "shell/AppShell.h"
#include "shell/Theme.h"
#include "shell/ui/HomePage.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UiKit.h"

namespace norvak {
void registerClientModule(AppContext& ctx);
void registerAccountScreens(AppContext& ctx);
}  // namespace norvak

using namespace norvak;
using namespace norvak::account;
using norvak::testing::CaseServerProcess;
using norvak::testing::noisyPhoto;
using norvak::testing::waitFor;

namespace {

// The application as the runner starts it, in a 1280 × 768 window, pointed at `root`.
struct RunningApp {
    fakes::FakePlatform platform;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppShell* shell = nullptr;
    QStringList toasts;

    // A user who has agreed to the service agreement unless `stored` says otherwise.
    explicit RunningApp(const QUrl& root, PrefEntries stored = {}) {
        qputenv("NORVAK_API_ROOT_URL", root.toString().toUtf8());
        stored.try_emplace("isAgree", true);
        platform.preferences.stored = std::move(stored);
        window->resize(1280, 768);
        shell = new AppShell(platform.services(), window.get());
        registerClientModule(shell->context());
        norvak::registerAccountScreens(shell->context());
        norvak::ui::setToastObserver([this](const QString& t) { toasts << t; });
        shell->start();
        window->show();
        waitFor([this] { return shell->router() != nullptr; });  // after the keyring's answer
        // The flows act on a page as soon as it is pushed; a sliding page would take no click yet.
        if (shell->router()) shell->router()->setTransitionsEnabled(false);
        norvak::testing::setClientTimeouts(*client::ensureServerServices(ctx()).environment);
    }
    ~RunningApp() { norvak::ui::setToastObserver({}); }
    AppContext& ctx() { return shell->context(); }
    AppRouter& router() { return *shell->router(); }
    client::UserStore& users() { return *client::ensureServerServices(ctx()).users; }
    template <class P>
    P* top() {
        return qobject_cast<P*>(router().currentPage());
    }
    bool toastSeen(const QString& t) {
        return waitFor([&] { return toasts.contains(t); });
    }
};

// The shown dialog of that name (closed ones may linger until their deferred deletion).
norvak::ui::ModalDialog* shownDialog(QWidget* window, const char* name) {
    for (auto* d : window->findChildren<norvak::ui::ModalDialog*>(name))
        if (d->isVisible()) return d;
    return nullptr;
}

void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

class ManualClock : public CountdownClock {
public:
    explicit ManualClock(int* stops = nullptr) : stops_(stops) {}
    void start(int ms, std::function<void()> tick) override {
        interval = ms;
        tick_ = std::move(tick);
        running_ = true;
    }
    void stop() override {
        running_ = false;
        if (stops_) ++*stops_;
    }
    bool isRunning() const override { return running_; }
    void fire() {
        if (running_) tick_();
    }
    int interval = 0;

private:
    std::function<void()> tick_;
    bool running_ = false;
    int* stops_;
};

}  // namespace

// --- form checks (nothing reaches a server: the address is unroutable) -----------------------------

TEST(LoginForm, ChecksRunInScreenOrderAndStopAtTheFirst) {
    RunningApp app(QUrl("http://127.0.0.1:9"));
    auto* page = app.top<LoginPage>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mode(), LoginPage::Mode::emailLogin);
    EXPECT_FALSE(page->loginConsent()->isChecked());
    struct Row {
        const char* email;
        const char* password;
        bool consent;
        const char* toast;
    };
    const Row rows[] = {
        {"", "", false, "邮箱不能为空"},
        {"", "abc123", true, "邮箱不能为空"},
        {"a@b.c", "", false, "邮箱格式不正确"},        // one-letter top-level part
        {" a@example.com", "abc123", true, "邮箱格式不正确"},  // no trimming
        {"a@example.com ", "abc123", true, "邮箱格式不正确"},
        {"a@example.com", "", false, "密码不能为空"},
        {"a@example.com", "abcdef", true, "密码格式不正确"},
        {"a@example.com", "123456", true, "密码格式不正确"},
        {"a@example.com", "ab123", true, "密码格式不正确"},
        {"A.b-C@Mail-x.Example.com", "abc123", false, "请先阅读并同意协议"},
        {"a@example.com", "四个汉字1a", false, "请先阅读并同意协议"},
        {"a@example.com", "abcdefghij123456789x", false, "请先阅读并同意协议"},
    };
    for (const Row& r : rows) {
        app.toasts.clear();
        page->loginEmail()->setText(QString::fromUtf8(r.email));
        page->loginPassword()->setText(QString::fromUtf8(r.password));
        page->loginConsent()->setChecked(r.consent);
        click(page->submitButton());
        EXPECT_EQ(app.toasts, QStringList{QString::fromUtf8(r.toast)}) << r.email << " / " << r.password;
    }
    const QString longAddress = QString(95, 'a') + "@x.com";  // 101 characters
    app.toasts.clear();
    page->loginEmail()->setText(longAddress);
    click(page->submitButton());
    EXPECT_EQ(app.toasts, QStringList{"邮箱格式不正确"});
    EXPECT_FALSE(norvak::ui::isLoadingShown(page));  // nothing was sent
}

TEST(RegisterForm, ChecksCodeLengthAndCodeRequests) {
    RunningApp app(QUrl("http://127.0.0.1:9"));
    auto* page = app.top<LoginPage>();
    ASSERT_TRUE(page);
    click(page->findChild<QWidget*>("toRegister"));
    EXPECT_EQ(page->mode(), LoginPage::Mode::emailRegister);
    struct Row {
        const char* email;
        const char* code;
        const char* password;
        const char* toast;
    };
    const Row rows[] = {
        {"", "", "", "邮箱不能为空"},
        {"bad", "1234", "abc123", "邮箱格式不正确"},
        {"a@example.com", "", "abc123", "验证码不能为空"},
        {"a@example.com", "1", "", "密码不能为空"},  // the code is only tested for being there
        {"a@example.com", "1234", "abcdef", "密码格式不正确"},
        {"a@example.com", "1234", "abc123", "请先阅读并同意协议"},
    };
    for (const Row& r : rows) {
        app.toasts.clear();
        page->registerEmail()->setText(QString::fromUtf8(r.email));
        page->registerCode()->setText(QString::fromUtf8(r.code));
        page->registerPassword()->setText(QString::fromUtf8(r.password));
        click(page->submitButton());
        EXPECT_EQ(app.toasts, QStringList{QString::fromUtf8(r.toast)}) << r.email;
    }
    // The code field keeps digits only, four at most.
    page->registerCode()->edit()->clear();
    QTest::keyClicks(page->registerCode()->edit(), "1a2-3 4567");
    EXPECT_EQ(page->registerCode()->text(), "1234");
    page->registerCode()->setText("98x76543");
    EXPECT_EQ(page->registerCode()->text(), "9876");
    // A full code takes nothing more wherever the caret stands; a paste keeps the digits that fit.
    QLineEdit* code = page->registerCode()->edit();
    for (int at : {0, 2, 4}) {
        code->setCursorPosition(at);
        QTest::keyClicks(code, "5");
        EXPECT_EQ(code->text(), "9876") << at;
        EXPECT_EQ(code->cursorPosition(), at);
    }
    code->setText("98");
    code->setCursorPosition(1);
    QApplication::clipboard()->setText("1-2345");
    code->paste();
    EXPECT_EQ(code->text(), "9128");
    EXPECT_EQ(code->cursorPosition(), 3);
    // The same digits as rich text alone (from a mail, say) are kept alike.
    norvak::ui::guardLineEditPastes();
    code->setText("98");
    code->setCursorPosition(1);
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<p>验证码 <b>1-2345</b></p>"));
    QApplication::clipboard()->setMimeData(rich);
    QTest::keyClick(code, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(code->text(), "9128");
    EXPECT_EQ(code->cursorPosition(), 3);
    // A drag from another program learns while it hovers what the code keeps of it, since that answer
    // decides whether the other program deletes what it dragged: a text without digits is turned away,
    // one the code keeps only part of is answered as a copy.
    norvak::ui::guardLineEditDrops();
    struct Drag {
        const char* text;
        Qt::DropAction hover;
        const char* after;
    };
    for (const Drag& d : {Drag{"abc", Qt::IgnoreAction, ""}, Drag{"12ab", Qt::CopyAction, "12"},
                          Drag{"123456", Qt::CopyAction, "1234"}, Drag{"1234", Qt::MoveAction, "1234"}}) {
        SCOPED_TRACE(d.text);
        code->clear();
        QMimeData data;
        data.setText(QString::fromUtf8(d.text));
        const auto out = norvak::testing::dragFromElsewhere(code, code->rect().center(), &data);
        EXPECT_EQ(out.hoverAction, d.hover);
        EXPECT_EQ(out.action, d.hover);
        EXPECT_EQ(code->text(), d.after);
    }
    code->setText("9876");

    // A code request with a missing or malformed address shows its toast and leaves the button idle.
    for (const char* email : {"", "x@y"}) {
        app.toasts.clear();
        page->registerEmail()->setText(email);
        click(page->codeButton());
        EXPECT_EQ(page->codeButton()->text(), "获取验证码");
        EXPECT_EQ(app.toasts.size(), 1);
    }
    // The two consent boxes are independent; a mode switch keeps what was typed.
    page->registerConsent()->setChecked(true);
    click(page->findChild<QWidget*>("toLogin"));
    EXPECT_FALSE(page->loginConsent()->isChecked());
    EXPECT_EQ(page->registerCode()->text(), "9876");
    // One visibility flag for both password fields.
    click(page->loginPassword()->eyeButton());
    EXPECT_EQ(page->loginPassword()->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page->registerPassword()->edit()->echoMode(), QLineEdit::Normal);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->versionText(), "0.1.0");
}

TEST(ResetForm, ChecksInOrderWithoutConsent) {
    RunningApp app(QUrl("http://127.0.0.1:9"));
    app.router().pushNamed("/resetpwd/resetpwd");
    auto* page = app.top<ResetPasswordPage>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->versionText(), "Unknown");  // the version arrives asynchronously
    struct Row {
        const char* email;
        const char* code;
        const char* password;
        const char* toast;
    };
    const Row rows[] = {
        {"", "", "", "邮箱不能为空"},
        {"a@b", "", "", "邮箱格式不正确"},
        {"a@example.com", "", "", "验证码不能为空"},
        {"a@example.com", "12", "", "密码不能为空"},
        {"a@example.com", "12", "abc", "密码格式不正确"},
    };
    for (const Row& r : rows) {
        app.toasts.clear();
        page->email()->setText(QString::fromUtf8(r.email));
        page->code()->setText(QString::fromUtf8(r.code));
        page->password()->setText(QString::fromUtf8(r.password));
        click(page->submitButton());
        EXPECT_EQ(app.toasts, QStringList{QString::fromUtf8(r.toast)}) << r.email;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(page->versionText(), "0.1.0");
}

// --- the countdown --------------------------------------------------------------------------------

TEST(CodeCountdownButton, FiftyNineDownToOneThenIdle) {
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());
    int sends = 0;
    std::function<void(bool)> pending;
    bool answer = false;
    int stops = 0;
    auto* clockPtr = new ManualClock(&stops);
    auto button = std::make_unique<CodeCountdownButton>(ctx, [&](std::function<void(bool)> done) {
        ++sends;
        if (answer) pending = std::move(done);
        else done(false);
    });
    button->setClock(std::unique_ptr<CountdownClock>(clockPtr));
    ManualClock& clock = *clockPtr;

    button->press();  // yields false: stays idle, no timer
    EXPECT_EQ(button->text(), "获取验证码");
    EXPECT_FALSE(clock.isRunning());

    answer = true;
    button->press();
    button->press();  // still idle while the request runs: sent again
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(button->text(), "获取验证码");
    pending(true);
    EXPECT_EQ(button->text(), "倒计时59秒");
    EXPECT_EQ(clock.interval, 1000);
    button->press();  // counting: not pressable
    EXPECT_EQ(sends, 3);
    button->startCodeCountdown();  // refused while counting
    EXPECT_EQ(button->remainingSeconds(), 59);

    QStringList shown;
    for (int i = 0; i < 58; ++i) {
        clock.fire();
        shown << button->text();
    }
    EXPECT_EQ(shown.front(), "倒计时58秒");
    EXPECT_EQ(shown.back(), "倒计时1秒");
    clock.fire();  // the 59th tick: idle again, a count of 0 is never shown
    EXPECT_EQ(button->text(), "获取验证码");
    EXPECT_EQ(button->remainingSeconds(), 60);
    EXPECT_FALSE(clock.isRunning());

    // Removing a counting button stops its timer.
    pending = nullptr;
    button->press();
    pending(true);
    ASSERT_TRUE(clock.isRunning());
    const int before = stops;
    button.reset();
    EXPECT_GT(stops, before);
}

// --- the account life cycle against the case server -----------------------------------------------

class AccountFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static inline CaseServerProcess* server_ = nullptr;
};

TEST_F(AccountFlow, RegisterLogInAvatarLogOutResetDelete) {
    ASSERT_TRUE(server_->started());
    RunningApp app(server_->root());
    const QString email = "flow.user@example.com";

    // Register with the code from the server's log.
    auto* login = app.top<LoginPage>();
    ASSERT_TRUE(login);
    click(login->findChild<QWidget*>("toRegister"));
    login->registerEmail()->setText(email);
    click(login->codeButton());
    ASSERT_TRUE(waitFor([&] { return login->codeButton()->remainingSeconds() == 59; }));
    const QString code = server_->codeFor(email);
    ASSERT_FALSE(code.isEmpty());
    login->registerCode()->setText(code);
    EXPECT_EQ(login->registerCode()->text(), code);
    login->registerPassword()->setText("abc123");
    click(login->registerConsent());
    click(login->submitButton());
    ASSERT_TRUE(app.toastSeen("注册成功"));
    EXPECT_EQ(login->mode(), LoginPage::Mode::emailLogin);
    EXPECT_EQ(login->loginEmail()->text(), email);
    EXPECT_EQ(login->loginPassword()->text(), "abc123");
    EXPECT_FALSE(app.users().isSignedIn());

    // Log in → home.
    click(login->loginConsent());
    click(login->submitButton());
    ASSERT_TRUE(app.toastSeen("登录成功"));
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/home"; }));
    EXPECT_TRUE(app.users().isSignedIn());
    EXPECT_EQ(app.ctx().preferences().prefString("pwdMailPassword").value_or("?"), "");
    auto* home = app.top<norvak::ui::HomePage>();
    ASSERT_TRUE(home);
    auto* account = qobject_cast<AccountPage*>(home->entryPage(0));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->greeting(), "您好，flo******@example.com");

    // Change the avatar through a fake file chooser; a second "完成" during the upload does nothing.
    QTemporaryDir dir;
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString path = dir.filePath("face.png");
    ASSERT_TRUE(img.save(path));
    app.platform.fileChooser.answer = path;
    app.platform.standardDirs.pictures = dir.path();
    app.router().pushNamed("/avatar/avatar");
    auto* avatar = app.top<AvatarPage>();
    ASSERT_TRUE(avatar);
    const std::string avatarBefore = app.users().user().avatar;
    click(avatar->findChild<QWidget*>("pickImage"));
    EXPECT_EQ(app.platform.fileChooser.startFolder, dir.path());  // the user's pictures, not the working folder
    ASSERT_TRUE(avatar->cropShown());
    ASSERT_TRUE(avatar->cropper()->hasImage());
    EXPECT_EQ(avatar->cropper()->cropRect(), QRectF(70, 20, 160, 160));
    bool updated = false;
    QObject::connect(avatar, &AvatarPage::avatarUpdated, [&] { updated = true; });
    click(avatar->findChild<QWidget*>("完成"));
    EXPECT_TRUE(avatar->uploadRunning());
    click(avatar->findChild<QWidget*>("完成"));
    ASSERT_TRUE(waitFor([&] { return updated; }));
    EXPECT_FALSE(avatar->cropShown());
    EXPECT_FALSE(norvak::ui::isLoadingShown(avatar));
    ASSERT_TRUE(waitFor([&] { return app.users().user().avatar != avatarBefore; }));
    const QString address = QString::fromStdString(app.users().user().avatar);
    EXPECT_TRUE(address.contains("/oss/user/avatar/")) << address.toStdString();
    EXPECT_TRUE(address.contains(".jpg?x-oss-process=style/avatar")) << address.toStdString();
    EXPECT_TRUE(app.ctx().preferences().prefsGetInt("groupRandomNumber").has_value());
    EXPECT_TRUE(avatar->pictureAddress().endsWith("&t=" + QString::number(*app.ctx().preferences().prefsGetInt("groupRandomNumber"))));
    // The page shows the new picture without being opened again.
    auto* picture = avatar->findChild<QLabel*>("avatarPicture");
    ASSERT_TRUE(waitFor([&] { return !picture->pixmap().isNull(); }));
    const QColor middle = picture->pixmap().toImage().pixelColor(picture->pixmap().rect().center());
    EXPECT_TRUE(middle.green() > 100 && middle.red() < 40 && middle.blue() < 40) << middle.name().toStdString();  // the picked green, as a JPEG

    // A 12-megapixel photograph full of grain, the worst a camera gives: its crop is taken by the storage
    // host (at most 2 MB) as a square of 1024 pixels a side.
    const QString photo = dir.filePath("photo.jpg");
    ASSERT_TRUE(noisyPhoto(4000, 3000).save(photo, "JPEG", 95));
    app.platform.fileChooser.answer = photo;
    const std::string firstAvatar = app.users().user().avatar;
    updated = false;
    click(avatar->findChild<QWidget*>("pickImage"));
    ASSERT_TRUE(avatar->cropShown());
    EXPECT_EQ(avatar->cropper()->cropRect(), QRectF(800, 300, 2400, 2400));
    const QByteArray sent = encodeAvatarPicture(avatar->cropper()->croppedSquare(kAvatarSide));
    EXPECT_LE(sent.size(), 1024 * 1024);
    click(avatar->findChild<QWidget*>("完成"));
    ASSERT_TRUE(waitFor([&] { return updated; })) << "toasts: " << app.toasts.join(" ").toStdString();
    ASSERT_TRUE(waitFor([&] { return app.users().user().avatar != firstAvatar; }));
    ASSERT_TRUE(waitFor([&] { return picture->pixmap().size() == QSize(kAvatarSide, kAvatarSide); }))
        << picture->pixmap().width() << "x" << picture->pixmap().height();
    app.router().pop();

    // Log out.
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/home"; }));
    norvak::ui::ModalDialog* bye = account->confirmLogout();
    click(bye->action("确定"));
    EXPECT_TRUE(app.users().isSignedIn());  // the sign-out follows 300 ms later
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/login/login"; }));
    EXPECT_FALSE(app.users().isSignedIn());
    EXPECT_EQ(app.router().depth(), 1);

    // Reset the password from the sign-in page, then log in with the new one.
    login = app.top<LoginPage>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->loginEmail()->text(), email);
    EXPECT_EQ(login->loginPassword()->text(), "");
    click(login->findChild<QWidget*>("forgotPassword"));
    auto* reset = app.top<ResetPasswordPage>();
    ASSERT_TRUE(reset);
    reset->email()->setText(email);
    click(reset->codeButton());
    ASSERT_TRUE(waitFor([&] { return reset->codeButton()->remainingSeconds() == 59; }));
    const QString resetCode = server_->codeFor(email);
    ASSERT_FALSE(resetCode.isEmpty());
    reset->code()->setText(resetCode);
    reset->password()->setText("xyz789");
    click(reset->submitButton());
    ASSERT_TRUE(app.toastSeen("操作成功"));
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/login/login"; }));
    EXPECT_EQ(app.users().rememberedMailPassword(), "xyz789");
    login->loginPassword()->setText("abc123");  // the old password no longer works
    click(login->loginConsent());
    app.toasts.clear();
    click(login->submitButton());
    ASSERT_TRUE(waitFor([&] { return !app.toasts.isEmpty(); }));
    EXPECT_FALSE(app.users().isSignedIn());
    login->loginPassword()->setText("xyz789");
    click(login->submitButton());
    ASSERT_TRUE(app.toastSeen("登录成功"));
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/home"; }));

    // Delete the account.
    app.router().pushNamed("/destroy/destroy");
    auto* destroy = app.top<DeleteAccountPage>();
    ASSERT_TRUE(destroy);
    click(destroy->findChild<QWidget*>("确认注销"));
    auto* dialog = app.window->findChild<norvak::ui::ModalDialog*>("DeleteAccountDialog");
    ASSERT_TRUE(dialog);
    dialog->tapBarrier();  // does not close on a tap beside it
    // Escape backs out as "考虑一下" does; the page's button opens it again.
    {
        QPointer<norvak::ui::ModalDialog> first(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(!first || !first->isVisible());
        EXPECT_TRUE(app.users().isSignedIn());
        QTest::qWait(20);
    }
    click(destroy->findChild<QWidget*>("确认注销"));
    dialog = shownDialog(app.window.get(), "DeleteAccountDialog");
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>("confirmField");
    ASSERT_TRUE(field);
    // At its 16 characters the field takes nothing more, wherever the caret stands.
    field->setText(QString(16, QChar(u'注')));
    field->setCursorPosition(0);
    QTest::keyClicks(field, "x");
    EXPECT_EQ(field->text(), QString(16, QChar(u'注')));
    field->setText("确认注销 ");
    app.toasts.clear();
    click(dialog->action("确认注销"));
    EXPECT_EQ(app.toasts, QStringList{"输入错误，请检查后重试"});
    EXPECT_TRUE(app.users().isSignedIn());
    field->setText("确认注销");
    click(dialog->action("确认注销"));
    ASSERT_TRUE(app.toastSeen("注销成功"));
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/login/login"; }));
    EXPECT_FALSE(app.users().isSignedIn());
    EXPECT_EQ(app.router().routeStack(), (QStringList{"/home", "/destroy/destroy", "/login/login"}));

    // The deleted account can no longer sign in.
    login = app.top<LoginPage>();
    login->loginPassword()->setText("xyz789");
    click(login->loginConsent());
    app.toasts.clear();
    click(login->submitButton());
    ASSERT_TRUE(waitFor([&] { return !app.toasts.isEmpty(); }));
    EXPECT_FALSE(app.users().isSignedIn());
}

// What is typed as the 账号注销 dialog opens goes into its field: the dialog gives the field the keyboard.
TEST(DeleteAccountDialog, ItsFieldHasTheKeyboardAsItOpens) {
    RunningApp app(QUrl("http://127.0.0.1:9"));
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
    app.router().pushNamed("/destroy/destroy");
    auto* destroy = app.top<DeleteAccountPage>();
    ASSERT_TRUE(destroy);
    click(destroy->findChild<QWidget*>("确认注销"));
    auto* dialog = shownDialog(app.window.get(), "DeleteAccountDialog");
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>("confirmField");
    ASSERT_TRUE(field);
    for (char c : {'a', 'b', 'c'}) QTest::keyClick(app.window->windowHandle(), c);
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(app.window->focusWidget(), field);
}

TEST(AgreementAndAbout, GateAndPolicyAddresses) {
    RunningApp app(QUrl("http://127.0.0.1:9"), {{"theme", std::int64_t(0)}});
    EXPECT_TRUE(serviceAgreementUrl(app.ctx(), 42).endsWith("?t=42&theme=dark"));
    app.ctx().preferences().prefsSetInt("theme", 1);
    EXPECT_TRUE(privacyPolicyUrl(app.ctx(), 42).endsWith("?t=42"));

    // The gate opened again within a run (as at start without an answer) asks again; a refusal ends the
    // run through the quit seam with the answer on disk.
    std::vector<int> quits;
    setQuitHandler(app.ctx(), [&](int status) { quits.push_back(status); });
    app.ctx().preferences().prefsRemove("isAgree");
    app.router().pushNamed("/init");
    ASSERT_TRUE(waitFor([&] { return shownDialog(app.window.get(), "AgreementDialog") != nullptr; }));
    auto* d = shownDialog(app.window.get(), "AgreementDialog");
    d->tapBarrier();  // not closable beside it, nor by Escape (the back action)
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    click(d->action("不同意"));
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_EQ(app.platform.preferences.stored["isAgree"], PrefValue(false));

    app.router().pushNamed("/init");
    ASSERT_TRUE(waitFor([&] { return shownDialog(app.window.get(), "AgreementDialog") != nullptr; }));
    click(shownDialog(app.window.get(), "AgreementDialog")->action("同意"));
    EXPECT_TRUE(app.ctx().preferences().prefsGetBool("isAgree", false));
    // Signed out: on to the screen a start without a token opens.
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/login/login"; }));
    // Agreed once: the gate passes straight on.
    app.router().pushNamed("/init");
    ASSERT_TRUE(waitFor([&] { return app.router().currentRoute() == "/login/login"; }));
    EXPECT_EQ(shownDialog(app.window.get(), "AgreementDialog"), nullptr);
    EXPECT_EQ(quits.size(), 1u);

    app.router().pushNamed("/about/about");
    auto* about = app.top<AboutPage>();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->versionText(), "Unknown");
    QCoreApplication::processEvents();
    EXPECT_EQ(about->versionText(), "0.1.0");
}

// The sign-in and reset forms and the agreement's links are drawn in the theme's own green in both themes
// (its colour scheme's primary is lilac in the dark theme); the account page's rows sit on the colour
// scheme's primary container, as the other cards and rows of the application do.
TEST(ThemeColours, SignInResetAndAgreementTakeTheThemesGreen) {
    const QColor green(0x34, 0xA4, 0x71);
    auto pixel = [](QWidget* w, double x, double y) {
        return w->grab().toImage().pixelColor(int(w->width() * x), int(w->height() * y));
    };
    for (int theme : {1, 0}) {
        SCOPED_TRACE(theme == 0 ? "dark" : "light");
        RunningApp app(QUrl("http://127.0.0.1:9"), {{"theme", std::int64_t(theme)}});
        const AppTheme& t = app.ctx().theme();
        auto* login = app.top<LoginPage>();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->findChild<norvak::ui::AppButton*>("登录")->fillColour(), green);
        EXPECT_TRUE(login->findChild<QLabel*>("disclaimerLink")->styleSheet().contains(green.name()));
        auto* consent = login->findChild<ConsentBox*>();
        ASSERT_TRUE(consent);
        consent->setChecked(true);
        EXPECT_EQ(pixel(consent, 0.3, 0.3), green);  // the fill, clear of the tick

        app.router().pushNamed("/resetpwd/resetpwd");
        auto* submit = app.router().currentPage()->findChild<norvak::ui::AppButton*>("提交");
        ASSERT_TRUE(submit);
        EXPECT_EQ(submit->fillColour(), green);

        app.ctx().preferences().prefsRemove("isAgree");
        app.router().pushNamed("/init");
        ASSERT_TRUE(waitFor([&] { return shownDialog(app.window.get(), "AgreementDialog") != nullptr; }));
        QStringList links;
        for (auto* l : shownDialog(app.window.get(), "AgreementDialog")->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("《服务协议》"))) links << l->text();
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(links[0].count(QStringLiteral("color:") + green.name()), 2) << links[0].toStdString();
        click(shownDialog(app.window.get(), "AgreementDialog")->action("同意"));

        records::UserInfo u;
        u.userName = "someone@example.com";
        app.users().saveUser(u);
        app.users().saveToken("token");
        app.router().pushNamed("/account/about");
        auto* row = app.router().currentPage()->findChild<QWidget*>("resetPasswordTile");
        ASSERT_TRUE(row);
        EXPECT_EQ(pixel(row, 0.02, 0.5), t.scheme.primaryContainer);
    }
}

// Renders the sign-in page, the home screen and the account page in both themes when
// NORVAK_SCREENSHOT_DIR names a folder (for looking at them; nothing is compared).
TEST(Screenshots, LoginHomeAccountInBothThemes) {
    const QByteArray out = qgetenv("NORVAK_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "NORVAK_SCREENSHOT_DIR not set";
    for (int theme : {1, 0}) {
        const QString suffix = theme == 0 ? "dark" : "light";
        RunningApp app(QUrl("http://127.0.0.1:9"), {{"theme", std::int64_t(theme)}});
        app.window->resize(1280, 768);
        QTest::qWait(450);  // past the page transition
        auto* login = app.top<LoginPage>();
        ASSERT_TRUE(login);
        login->loginEmail()->setText("someone@example.com");
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/login-" + suffix + ".png");
        click(login->findChild<QWidget*>("toRegister"));
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/register-" + suffix + ".png");

        records::UserInfo u;
        u.userName = "someone@example.com";
        app.users().saveUser(u);
        app.users().saveToken("token");
        app.router().offAllNamed("/home");
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/home-account-" + suffix + ".png");
        auto* home = app.top<norvak::ui::HomePage>();
        home->onHomeNavTap(2);
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/home-liuren-" + suffix + ".png");
        app.router().pushNamed("/resetpwd/resetpwd");
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/reset-" + suffix + ".png");
        app.router().pushNamed("/destroy/destroy");
        click(app.router().currentPage()->findChild<QWidget*>("确认注销"));
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/destroy-" + suffix + ".png");
        app.router().offAllNamed("/about/about");
        QTest::qWait(450);  // past the page transition
        app.window->grab().save(QString::fromUtf8(out) + "/about-" + suffix + ".png");
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
