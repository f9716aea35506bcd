// The application on a real X display (run under a virtual X server with the xcb platform): started as
// the program starts it, signed in against the local case server, and walked by clicks through every
// home entry, every 模块 tab (first and second visit), every settings page, each method's chart after a
// cast, in both service modes, and the avatar page after an upload. At every stop the screen must show
// what the window renders itself, and no text may be cut, at 1280×768 and 1600×1000, light and dark.
// Pictures of the stops go to NORVAK_SCREENSHOT_DIR when it is set; a mismatch leaves the screen, the
// window's own rendering and their difference in DISPLAY_FAILURE_DIR.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QWindow>

#include "MainWindow.h"
#include "QtPlatform.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "TextDrag.h"
#include "TextFit.h"
#include "cases_ui/CaseListView.h"
#include "chartkit/TapRow.h"
#include "client/ApiEndpoints.h"
#include "client/ClientModule.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "qimen_ui/QiMenDetailPage.h"
#include "settings/FunctionSettings.h"
#include "settings/ModuleLibraryPage.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/AppShell.h"
#include "shell/Routes.h"
#include "shell/ui/HomePage.h"
#include "shell/ui/ModuleTabHost.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UiKit.h"

namespace norvak {
void registerModulesForDisplay(AppContext& context);  // generated from the module announcements
}

using namespace norvak;
using norvak::testing::CaseServerProcess;
using norvak::testing::waitFor;

namespace {

// The cast buttons of the home screen's method pages.
const QStringList kCastNow = {QStringLiteral("立即起卦"), QStringLiteral("立即起课"), QStringLiteral("立即排盘")};

CaseServerProcess* server = nullptr;
const std::string kEmail = "display@example.com";
const std::string kPassword = "abc12345";

void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(15);
    }
}

QString outDir(const char* variable) { return qEnvironmentVariable(variable); }

struct Difference {
    qsizetype pixels = 0;  // beyond the per-pixel tolerance
    QRect where;
};

// Anti-aliased edges may land a few levels apart; anything more is a different picture.
constexpr int kChannelTolerance = 40;

Difference compare(const QImage& a, const QImage& b, QImage* diff = nullptr) {
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = std::max(a.width() * a.height(), b.width() * b.height());
        return d;
    }
    if (diff) {
        *diff = QImage(a.size(), QImage::Format_RGB32);
        diff->fill(Qt::white);
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(pa[x]) - qRed(pb[x])), dg = std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                      db = std::abs(qBlue(pa[x]) - qBlue(pb[x]));
            if (std::max({dr, dg, db}) <= kChannelTolerance) continue;
            ++d.pixels;
            d.where |= QRect(x, y, 1, 1);
            if (diff) diff->setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return d;
}

QImage onScreen(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage ownRendering(QWidget* window) { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The multi-line fields on show in `page`; each must be one of the program's capped fields, whose paste
// and drop take plain text only, and no rich-text editor may be open for typing.
QList<QPlainTextEdit*> shownTextFields(QWidget* page) {
    QList<QPlainTextEdit*> shown;
    for (auto* field : page->findChildren<QPlainTextEdit*>())
        if (field->isVisibleTo(page) && !field->isReadOnly()) {
            EXPECT_TRUE(qobject_cast<ui::CappedTextEdit*>(field)) << field->objectName().toStdString();
            shown << field;
        }
    for (auto* editor : page->findChildren<QTextEdit*>())
        EXPECT_TRUE(editor->isReadOnly() || !editor->isVisibleTo(page)) << editor->objectName().toStdString();
    return shown;
}

struct FileChoice : FileChooserService {
    QString path;
    void chooseFile(const QString&, const std::vector<FileFilter>&, const QString&,
                    std::function<void(std::optional<QString>)> done) override {
        done(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    }
};

struct Look {
    QSize size;
    bool dark;
    QString name() const {
        return QStringLiteral("%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
    }
};

class DisplayApp {
public:
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QtPlatform> platform;
    FileChoice files;
    AppShell* shell = nullptr;
    Look look;
    QString mode;

    DisplayApp(Look l, int serviceMode) : look(l), mode(serviceMode == 1 ? "compare" : "normal") {
        qputenv("NORVAK_API_ROOT_URL", server->root().toString().toUtf8());
        QByteArray prefs = R"({"isAgree": true, "isServiceModeVal": )" + QByteArray::number(serviceMode);
        if (look.dark) prefs += R"(, "theme": 0)";
        test::writeFile(dir.filePath("preferences.json"), prefs + "}");
        window = std::make_unique<MainWindow>();
        window->resize(look.size);
        platform = std::make_unique<QtPlatform>(window.get(), dir.filePath("preferences.json"));
        PlatformServices services = platform->services();
        services.fileChooser = &files;
        // What the program's start does, with the test's file chooser.
        shell = new AppShell(services, window->hostView());
        registerModulesForDisplay(shell->context());
        shell->start();
        window->show();
        waitFor([this] { return shell->router() != nullptr; }, 10000);
        // The start centres the window at its first size; at the larger size it would reach past the
        // screen's edge, which no picture of the screen can show. The parts of the layer run side by side
        // on one screen (see scripts/test), each in a place of its own, so that no window covers another.
        window->resize(look.size);
        const int part = qEnvironmentVariableIntValue("GTEST_SHARD_INDEX");
        window->move((part % 2) * 1600, (part / 2) * 1000);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~DisplayApp() { window.reset(); }  // the App's pages go before the services they borrow

    AppContext& ctx() { return shell->context(); }
    AppRouter& router() { return *shell->router(); }

    // Signs in as the login page does: the account's token, then the home screen in place of the page.
    bool signIn() {
        client::LoginController login(*client::ensureServerServices(ctx()).environment);
        bool in = false;
        login.emailPasswordLogin(client::Json{{"password", kPassword}, {"email", kEmail}}, [&](const auto&) { in = true; });
        if (!waitFor([&] { return in; }, 10000) || ctx().storedToken().empty()) return false;
        router().replaceNamed(QStringLiteral("/home"));
        settle();
        return home() != nullptr;
    }

    ui::HomePage* home() { return qobject_cast<ui::HomePage*>(router().currentPage()); }

    // A click where `w` is, delivered through the window as the window system delivers one: the widget
    // on top at that place takes it.
    void click(QWidget* w, QPoint at = {}) {
        ASSERT_TRUE(w);
        const QPoint local = at.isNull() ? w->rect().center() : at;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window.get(), local));
        settle();
        settleRoute();
    }
    // A page pushed onto the route stack slides in; it is where it belongs once its slide has ended and it
    // covers the router (right after a push the slide may not have moved it yet).
    void settleRoute() {
        waitFor([this] {
            QWidget* page = router().currentPage();
            return !router().isSliding() && (!page || page->geometry() == router().rect());
        }, 3000);
        settle(2);
    }
    void openEntry(int index) { click(home()->navEntry(index)); }
    settingsui::ModuleLibraryPage* library() { return window->findChild<settingsui::ModuleLibraryPage*>(); }
    void openTab(int index) {
        auto* bar = library()->tabBar();
        click(bar, bar->tabRect(index).center());
    }
    // The visible button named `name` on the current page.
    QWidget* visibleButton(const QString& name) {
        for (auto* b : router().currentPage()->findChildren<ui::AppButton*>(name))
            if (b->isVisibleTo(window.get())) return b;
        return nullptr;
    }
    // The visible button that reads one of `texts` on the current page.
    QWidget* visibleButton(const QStringList& texts) {
        for (auto* b : router().currentPage()->findChildren<ui::AppButton*>()) {
            const QString text = b->label() ? b->label()->text() : b->text();
            if (texts.contains(text) && b->isVisibleTo(window.get())) return b;
        }
        return nullptr;
    }
    // `w`, scrolled into view in the scroll areas it sits in, as a user would before tapping it.
    QWidget* scrolledTo(QWidget* w) {
        if (!w) return w;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w);
        settle();
        return w;
    }
    void back() {
        const int depth = int(router().routeStack().size());
        click(visibleButton(QStringLiteral("backButton")));
        waitFor([&] { return int(router().routeStack().size()) < depth; }, 3000);
        settle();
    }

    // The screen shows what the window renders, the texts are whole; a picture when asked for.
    void check(const QString& stop) {
        SCOPED_TRACE(stop.toStdString());
        const QString name = look.name() + QLatin1Char('-') + mode + QLatin1Char('-') + stop;
        // Let the expose, the paint and any fade finish; a stale screen stays stale, so the wait is bounded.
        QDeadlineTimer deadline(2500);
        QImage screen, own;
        Difference d;
        do {
            settle(2);
            screen = onScreen(window.get());
            own = ownRendering(window.get());
            d = compare(screen, own);
        } while (d.pixels > 0 && !deadline.hasExpired());
        EXPECT_EQ(d.pixels, 0) << "the screen differs from the window's own rendering within " << d.where.x() << ","
                               << d.where.y() << " " << d.where.width() << "x" << d.where.height();
        if (d.pixels > 0 && !outDir("DISPLAY_FAILURE_DIR").isEmpty()) {
            const QString base = outDir("DISPLAY_FAILURE_DIR") + QLatin1Char('/') + name;
            QDir().mkpath(outDir("DISPLAY_FAILURE_DIR"));
            QImage diff;
            compare(screen, own, &diff);
            screen.save(base + "-screen.png");
            own.save(base + "-own.png");
            diff.save(base + "-diff.png");
        }
        norvak::testing::expectWholeTexts(window.get(), name);
        shownTextFields(window.get());
        if (const QString shots = outDir("NORVAK_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            screen.save(shots + QLatin1Char('/') + name + ".png");
        }
    }
};

class Display : public ::testing::TestWithParam<Look> {};

std::string lookName(const ::testing::TestParamInfo<Look>& info) {
    return info.param.name().replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
}

// The tab host of the page shown under the home screen's current entry or 模块 tab.
ui::ModuleTabHost* shownTabHost(QWidget* window) {
    for (auto* h : window->findChildren<ui::ModuleTabHost*>())
        if (h->isVisibleTo(window)) return h;
    return nullptr;
}

// Every home entry, every 模块 tab on its first and second visit, every settings page, each method's
// chart after a cast (opened as its own page), the avatar page after an upload.
TEST_P(Display, NormalModeWalk) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    app.check("home");
    for (int i = 0; i < ui::HomePage::kEntryCount; ++i) {
        app.openEntry(i);
        app.check(QStringLiteral("entry%1").arg(i));
    }
    ASSERT_TRUE(app.library());
    const QStringList tabs = app.library()->tabLabels();
    ASSERT_GE(tabs.size(), 6);
    for (int visit : {1, 2})
        for (int i = 0; i < tabs.size(); ++i) {
            app.openTab(i);
            ASSERT_EQ(app.library()->currentTab(), i);
            app.check(QStringLiteral("tab-%1-visit%2").arg(tabs[i]).arg(visit));
        }

    // A cast from each method's form, on the home screen and in the 模块 tabs.
    auto castAndCheck = [&](const QString& where) {
        ui::ModuleTabHost* host = shownTabHost(app.window.get());
        if (!host) return;
        const int depth = int(app.router().routeStack().size());
        app.click(app.visibleButton(QStringLiteral("submitInput")));
        ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }, 5000)) << where.toStdString();
        app.check(QStringLiteral("chart-%1").arg(where));
        app.back();
    };
    // The home screen's method pages cast in place; the 六壬 chart is saved for 案例 below.
    for (int i : {1, 2, 3}) {
        app.openEntry(i);
        app.click(app.visibleButton(kCastNow));
        app.check(QStringLiteral("chart-") + ui::HomePage::entryLabels()[std::size_t(i)]);
        if (i == 2) app.click(app.visibleButton(QStringLiteral("saveButton")));
    }

    // The saved 六壬 case opened from 案例: its page on its own route, with the empty strip under the title
    // bar that every workbench page has there.
    app.openEntry(4);
    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    ASSERT_TRUE(caseList);
    // The chip lists the method's cases afresh; the save may still be on its way at the first tap.
    for (int tap = 0; tap < 5 && caseList->rowCount() == 0; ++tap) {
        app.click(app.home()->findChild<QWidget*>(QStringLiteral("chip_六壬")));
        waitFor([&] { return caseList->rowCount() > 0; }, 2000);
    }
    ASSERT_GT(caseList->rowCount(), 0);
    {
        const int depth = int(app.router().routeStack().size());
        app.click(caseList->viewport(), caseList->cardRect(0).center());
        ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }, 5000));
        QWidget* page = app.router().currentPage();
        auto* bar = page->findChild<ui::TitleBar*>();
        auto* result = page->findChild<QWidget*>(QStringLiteral("resultArea"));
        ASSERT_TRUE(bar && result);
        EXPECT_EQ(result->mapTo(page, QPoint()).y() - bar->mapTo(page, QPoint(0, bar->height())).y(),
                  ui::px(app.ctx(), 60));
        app.check(QStringLiteral("case-六壬"));
        app.back();
    }
    app.openEntry(6);
    for (int i = 0; i < tabs.size(); ++i) {
        app.openTab(i);
        castAndCheck(QStringLiteral("tab-") + tabs[i]);
    }

    // The settings pages and the account's own pages; the function settings lead to two more.
    app.openEntry(0);
    for (const char* tile : {"functionSettingsTile", "moduleSettingsTile", "aboutTile", "resetPasswordTile",
                             "destroyTile"}) {
        app.click(app.router().currentPage()->findChild<QWidget*>(QString::fromUtf8(tile)));
        app.check(QString::fromUtf8(tile));
        if (QString::fromUtf8(tile) == QLatin1String("functionSettingsTile"))
            for (const char* row : {"row_isServiceModeVal", "row_卦体颜色设置"}) {
                app.click(app.scrolledTo(app.router().currentPage()->findChild<QWidget*>(QString::fromUtf8(row))));
                app.check(QString::fromUtf8(row));
                app.back();
            }
        app.back();
    }

    // The avatar page after an upload shows the new picture.
    QImage face(300, 200, QImage::Format_RGB32);
    face.fill(QColor(0x2e7d32));
    app.files.path = app.dir.filePath("face.png");
    ASSERT_TRUE(face.save(app.files.path));
    app.click(app.router().currentPage()->findChild<QWidget*>(QStringLiteral("avatarTile")));
    app.check(QStringLiteral("avatar"));
    app.click(app.visibleButton(QStringLiteral("pickImage")));
    app.click(app.visibleButton(QStringLiteral("完成")));
    auto* picture = app.router().currentPage()->findChild<QLabel*>(QStringLiteral("avatarPicture"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(waitFor([&] { return picture->isVisible() && !picture->pixmap().isNull(); }, 10000));
    app.check(QStringLiteral("avatar-uploaded"));
    const QImage shown = onScreen(app.window.get());
    const QColor middle = shown.pixelColor(picture->mapTo(app.window.get(), picture->rect().center()));
    EXPECT_TRUE(middle.green() > 90 && middle.red() < 80) << "the picture on screen: " << middle.name().toStdString();
}

// 对比模式: the cast chart takes the form's place in each method's page (home entries and 模块 tabs) and
// the round button brings the form back.
TEST_P(Display, CompareModeWalk) {
    DisplayApp app(GetParam(), 1);
    ASSERT_TRUE(app.signIn());
    auto castInPlace = [&](const QString& where) {
        ui::ModuleTabHost* host = shownTabHost(app.window.get());
        if (!host) return;
        ASSERT_TRUE(host->compareMode());
        app.click(app.visibleButton(QStringLiteral("submitInput")));
        ASSERT_TRUE(waitFor([&] { return host->showResult() && !host->isFading(); }, 5000)) << where.toStdString();
        app.check(QStringLiteral("chart-%1").arg(where));
        app.click(host->recastButton());
        ASSERT_TRUE(waitFor([&] { return !host->showResult() && !host->isFading(); }, 5000)) << where.toStdString();
        app.check(QStringLiteral("form-again-%1").arg(where));
    };
    app.openEntry(6);
    const QStringList tabs = app.library()->tabLabels();
    for (int i = 0; i < tabs.size(); ++i) {
        app.openTab(i);
        app.check(QStringLiteral("tab-%1").arg(tabs[i]));
        castInPlace(QStringLiteral("tab-") + tabs[i]);
    }
}

// 功能设置's last choice row (金口诀 默认换将规则): its menu opens wholly inside the window and shows there
// as it renders itself, and its last entry is picked by a click where it is shown.
TEST_P(Display, TheLastChoiceMenuOpensInsideTheWindow) {
    DisplayApp app(GetParam(), 0);
    app.router().pushNamed(QString::fromUtf8(routes::settingsFunction));
    app.settleRoute();
    auto* page = qobject_cast<settingsui::FunctionSettingsPage*>(app.router().currentPage());
    ASSERT_TRUE(page);
    // The layer's parts share one X server, and a window that another part activates closes an open popup
    // as the window system would; the menu is opened again then, never read after it is gone.
    const QRect window(app.window->mapToGlobal(QPoint(0, 0)), app.window->size());
    QPointer<QMenu> menu;
    Difference d;
    for (int attempt = 0; attempt < 3; ++attempt) {
        app.click(app.scrolledTo(page->choiceButtonOf("isJkjhjValue")));
        menu = page->openMenu();
        waitFor([&] { return !menu || (menu->windowHandle() && menu->windowHandle()->isExposed()); }, 3000);
        if (!menu || !menu->isVisible()) continue;
        EXPECT_TRUE(window.contains(menu->geometry()))
            << "menu " << menu->geometry().y() << "+" << menu->height() << ", window " << window.y() << "+" << window.height();
        QDeadlineTimer deadline(2500);
        do {
            settle(2);
            if (!menu || !menu->isVisible()) break;
            const QRect at = menu->geometry();
            const QImage shown = menu->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage own = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
            d = compare(shown, own);
        } while (d.pixels > 0 && !deadline.hasExpired());
        if (menu && menu->isVisible()) break;
    }
    ASSERT_TRUE(menu && menu->isVisible()) << "the menu did not stay open";
    EXPECT_EQ(d.pixels, 0) << "the screen shows the menu otherwise than it renders itself";
    if (const QString shots = outDir("NORVAK_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        app.window->screen()
            ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
            .save(shots + QLatin1Char('/') + app.look.name() + "-function-menu-open.png");
    }

    QAction* last = menu->actions().back();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(last).center());
    settle();
    EXPECT_FALSE(menu && menu->isVisible());
    EXPECT_EQ(page->choiceButtonText("isJkjhjValue"), QStringLiteral("日躔换将"));
    app.check(QStringLiteral("function-menu-picked"));
}

// Another program holding the X clipboard and selection, from its start until `leave`; then no program
// owns either.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const QString& text) {
        process_.start(QStringLiteral(NORVAK_CLIPBOARD_OWNER), {text});
        owns_ = process_.waitForReadyRead(10000) && process_.readAllStandardOutput().startsWith("owned") &&
                waitFor([&] {
                    return QGuiApplication::clipboard()->text() == text &&
                           QGuiApplication::clipboard()->text(QClipboard::Selection) == text;
                }, 5000);
    }
    ~ClipboardOwner() { leave(); }
    bool owns() const { return owns_; }
    // Ends the program; its clipboard goes with it.
    bool leave() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        return waitFor([] {
            for (auto mode : {QClipboard::Clipboard, QClipboard::Selection}) {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
                if (data && !data->formats().isEmpty()) return false;
            }
            return true;
        }, 5000);
    }

private:
    QProcess process_;
    bool owns_ = false;
};

// ctrl+V in every multi-line field of a chart page and of the note editor, with the X clipboard owned by
// no program and then by another program. The clipboard is the display's, shared by the parts of the
// layer that run side by side, so this runs once, in one look.
TEST(DisplayClipboard, EveryMultiLineFieldPastesFromAnEmptyOrAnotherProgramsClipboard) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    // ctrl+V, or the middle button at the end of the text (a paste of the X selection).
    auto pasteInto = [&](QPlainTextEdit* field, bool middleButton) {
        app.click(app.scrolledTo(field));
        field->setPlainText(QStringLiteral("问事"));
        field->moveCursor(QTextCursor::End);
        const QPoint end = field->viewport()->mapTo(app.window.get(), field->cursorRect().center());
        if (middleButton)
            QTest::mouseClick(app.window->windowHandle(), Qt::MiddleButton, {}, end);
        else
            QTest::keyClick(app.window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        settle();
        return field->toPlainText();
    };
    auto pasteEverywhere = [&](const QString& where) {
        SCOPED_TRACE(where.toStdString());
        const QList<QPlainTextEdit*> fields = shownTextFields(app.router().currentPage());
        ASSERT_EQ(fields.size(), 2);
        {
            ClipboardOwner gone(QStringLiteral("来去"));
            ASSERT_TRUE(gone.owns());
            ASSERT_TRUE(gone.leave()) << "the clipboard outlived its owner";
        }
        for (QPlainTextEdit* field : fields)
            for (bool middleButton : {false, true})
                EXPECT_EQ(pasteInto(field, middleButton), QStringLiteral("问事")) << "no owner, middle button " << middleButton;
        ClipboardOwner other(QStringLiteral("他处之文"));
        ASSERT_TRUE(other.owns());
        for (QPlainTextEdit* field : fields)
            for (bool middleButton : {false, true})
                EXPECT_EQ(pasteInto(field, middleButton), QStringLiteral("问事他处之文")) << "middle button " << middleButton;
        app.check(QStringLiteral("pasted-") + where);
    };
    // The 六壬 page with its cast chart, its 占问 and 断语 beside it.
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    pasteEverywhere(QStringLiteral("六壬"));
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"));
    app.settleRoute();
    pasteEverywhere(QStringLiteral("笔记"));
}

// Text dragged from 断语 onto a full 占问 is turned away: 断语 keeps all of it, no caret stays drawn
// where the drag pointed (the screen shows what the window renders), and 占问 still shows its last line.
TEST_P(Display, ARefusedDropLeavesTheJudgementWhole) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    QPlainTextEdit *question = nullptr, *judgement = nullptr;
    for (auto* field : shownTextFields(app.router().currentPage())) {
        const QString name = field->parentWidget()->objectName();
        if (name == QLatin1String("questionField")) question = field;
        if (name == QLatin1String("judgementField")) judgement = field;
    }
    ASSERT_TRUE(question && judgement);
    const int cap = qobject_cast<ui::CappedTextEdit*>(question)->maxLength();
    const QString full = QString(cap - 1, QChar(u'问')) + QChar(u'止');
    question->setPlainText(full);
    const QString written = QStringLiteral("近日求职，可成否？\n用神旺相，当有信来。");
    app.click(app.scrolledTo(judgement));
    judgement->setPlainText(written);
    norvak::testing::selectText(judgement, 10, 10);
    const auto out = norvak::testing::dragSelection(judgement, question, cap / 2, Qt::MoveAction);
    settle();
    EXPECT_FALSE(out.dropAccepted);
    EXPECT_EQ(judgement->toPlainText(), written);
    EXPECT_EQ(judgement->textCursor().selectedText(), written.mid(10, 10));
    EXPECT_EQ(question->toPlainText(), full);
    EXPECT_FALSE(question->horizontalScrollBar()->isVisible());
    app.check(QStringLiteral("refused-drop"));
}

// The dialog or sheet shown over the window, or none.
ui::Overlay* openLayer(QWidget* window) {
    ui::Overlay* top = nullptr;
    for (auto* layer : window->findChildren<ui::Overlay*>())
        if (layer->isVisible()) top = layer;
    return top;
}

// The texts of every field of `page`, in order.
QStringList fieldTexts(QWidget* page) {
    QStringList texts;
    for (auto* f : page->findChildren<QLineEdit*>()) texts << f->text();
    for (auto* f : page->findChildren<QPlainTextEdit*>()) texts << f->toPlainText();
    return texts;
}

// Each of `rows` opens its sheet; with the sheet open, Tab and shift+Tab stay in it and digits typed
// reach no field of the page under it; Escape closes it as a tap beside it would, and the focus goes back
// to where it was.
void keysStayInEachSheet(DisplayApp& app, QWidget* page, const QList<chartkit::TapRow*>& rows, const QString& where) {
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(app.window->windowHandle(), k, mods);
        settle(2);
    };
    for (chartkit::TapRow* row : rows) {
        const QString label = row->findChild<QLabel*>()->text();
        SCOPED_TRACE(label.toStdString());
        const QStringList before = fieldTexts(page);
        QWidget* focusBefore = app.window->focusWidget();
        app.click(row);
        ui::Overlay* sheet = openLayer(app.window.get());
        ASSERT_TRUE(sheet) << "no sheet opened";
        auto* rising = qobject_cast<ui::BottomSheet*>(sheet);
        waitFor([&] { return !rising || rising->progress() >= 1.0; }, 3000);
        for (int i = 0; i < 3; ++i) key(Qt::Key_Tab);
        key(Qt::Key_7);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        key(Qt::Key_3);
        const QWidget* focus = app.window->focusWidget();
        EXPECT_TRUE(focus && (focus == sheet || sheet->isAncestorOf(focus))) << "the focus left the sheet";
        EXPECT_EQ(fieldTexts(page), before);
        app.check(QStringLiteral("sheet-keys-%1-%2").arg(where, label));
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !openLayer(app.window.get()) && !app.window->findChild<ui::Overlay*>(); }, 3000))
            << "Escape left the sheet open";
        EXPECT_EQ(fieldTexts(page), before);
        // Back where it was when the sheet opened: where it was before the tap, or on the page, which a tap
        // on one of its rows gives the focus to.
        const QWidget* after = app.window->focusWidget();
        EXPECT_TRUE(after == focusBefore || after == page) << (after ? after->metaObject()->className() : "no focus");
    }
}

// The 六壬 page with a number in 活时, and the 奇门 page: each of their sheets (the 时间 picker, 干支,
// 月将, 卦主, 地区; 奇门's 自选 and the rest) keeps the keys while it is open and closes on Escape. 活时
// keeps its number, and 立即起课 then casts 正时 as the 时间 row chose, not 活时.
TEST_P(Display, AnOpenSheetKeepsTheKeysAndEscapeClosesIt) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    app.openEntry(2);
    liurenui::LiuRenDetailPage* liuren = nullptr;
    for (auto* p : app.window->findChildren<liurenui::LiuRenDetailPage*>())
        if (p->isVisibleTo(app.window.get())) liuren = p;
    ASSERT_TRUE(liuren);
    QLineEdit* live = liuren->liveHourField();
    app.click(live);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_1);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_5);
    settle();
    ASSERT_EQ(live->text(), QStringLiteral("15"));
    // The 时间 row last: a tap on it chooses the cast by the clock, whatever the others chose.
    QList<chartkit::TapRow*> rows;
    for (auto* row : liuren->findChildren<chartkit::TapRow*>())
        if (row != liuren->dateRow() && row->isVisibleTo(app.window.get())) rows << row;
    rows << liuren->dateRow();
    ASSERT_GE(rows.size(), 5);
    keysStayInEachSheet(app, liuren, rows, QStringLiteral("六壬"));
    EXPECT_EQ(live->text(), QStringLiteral("15"));
    app.click(app.visibleButton(kCastNow));
    EXPECT_TRUE(QString::fromStdString(liuren->state().chart.castTypeLabel).startsWith(QStringLiteral("正时起课")))
        << liuren->state().chart.castTypeLabel;
    EXPECT_EQ(live->text(), QStringLiteral("15"));

    app.openEntry(3);
    qimenui::QiMenDetailPage* qimen = nullptr;
    for (auto* p : app.window->findChildren<qimenui::QiMenDetailPage*>())
        if (p->isVisibleTo(app.window.get())) qimen = p;
    ASSERT_TRUE(qimen);
    QList<chartkit::TapRow*> qimenRows{qimen->chosenJuRow()};
    for (auto* row : qimen->findChildren<chartkit::TapRow*>())
        if (row != qimen->chosenJuRow() && row->isVisibleTo(app.window.get())) qimenRows << row;
    keysStayInEachSheet(app, qimen, qimenRows, QStringLiteral("奇门"));
}

INSTANTIATE_TEST_SUITE_P(Looks, Display,
                         ::testing::Values(Look{{1280, 768}, false}, Look{{1280, 768}, true}, Look{{1600, 1000}, false},
                                           Look{{1600, 1000}, true}),
                         lookName);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "display tests: no X display (run them under xvfb-run, as scripts/test does)\n");
        return 77;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CaseServerProcess caseServer;
    server = &caseServer;
    {
        norvak::testing::ClientHarness h(caseServer.root());
        if (!caseServer.started() || !norvak::testing::signUpByEmail(h, caseServer, kEmail, kPassword)) {
            std::fprintf(stderr, "display tests: the local case server did not sign the test account up\n");
            return 1;
        }
    }
    const int rc = RUN_ALL_TESTS();
    server = nullptr;
    return rc;
}
