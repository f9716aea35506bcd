// The shared parts of the display layer: the application on a real X display (each part of the layer on
// an X server of its own, with the xcb platform), started as the program starts it and signed in against
// the local case server. A stop's check compares what the screen shows with what the window renders and
// requires whole texts; pictures of the stops go to NORVAK_SCREENSHOT_DIR when it is set, and a mismatch
// leaves the screen, the window's own rendering and their difference in DISPLAY_FAILURE_DIR.
// Tests of the `Display` suite run in every look; the suite is instantiated once, beside main().
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPointer>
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
#include "client/ApiEndpoints.h"
#include "client/ClientModule.h"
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

namespace norvak::display {

using norvak::testing::CaseServerProcess;
using norvak::testing::waitFor;

// The cast buttons of the home screen's method pages.
inline const QStringList kCastNow = {QStringLiteral("立即起卦"), QStringLiteral("立即起课"), QStringLiteral("立即排盘")};

inline CaseServerProcess* server = nullptr;

// The display tests' program started again by a test as a program of its own (`--child <name>
// <arguments…>`): the scenario of that name, run in this process to its end, whose return is the
// process's exit status. Its account is the test account of the case server at the root it is given.
int runAsChild(const QStringList& arguments);

inline const std::string kEmail = "display@example.com";
inline const std::string kPassword = "abc12345";

inline void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(15);
    }
}

inline QString outDir(const char* variable) { return qEnvironmentVariable(variable); }

struct Difference {
    qsizetype pixels = 0;  // beyond the per-pixel tolerance
    QRect where;
};

// Anti-aliased edges may land a few levels apart; anything more is a different picture.
constexpr int kChannelTolerance = 40;

inline Difference compare(const QImage& a, const QImage& b, QImage* diff = nullptr) {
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

// How the screen differs from what an open menu renders, once its last change has been drawn: compared
// until the two agree, however long a busy machine takes to paint, or until the menu has closed. The limit
// only ends a stale screen.
inline Difference menuAgainstScreen(QMenu* shownMenu) {
    const QPointer<QMenu> menu(shownMenu);
    Difference d;
    QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
    do {
        settle(2);
        if (!menu || !menu->isVisible()) break;
        const QRect at(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        const QImage shown = menu->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage().convertToFormat(QImage::Format_RGB32);
        d = compare(shown, menu->grab().toImage().convertToFormat(QImage::Format_RGB32));
    } while (d.pixels > 0 && !deadline.hasExpired());
    return d;
}

inline QImage onScreen(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

inline QImage ownRendering(QWidget* window) { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The multi-line fields on show in `page`; each must be one of the program's capped fields, whose paste
// and drop take plain text only, and no rich-text editor may be open for typing.
inline QList<QPlainTextEdit*> shownTextFields(QWidget* page) {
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

    // `root`: the server the program talks to, when not the local case server itself. `preferencesFile`:
    // where the program keeps its preferences, when not in a folder of its own; one that exists is taken
    // as an earlier run left it (the look and the service mode then are its own).
    DisplayApp(Look l, int serviceMode, const QUrl& root = {}, const QString& preferencesFile = {})
        : look(l), mode(serviceMode == 1 ? "compare" : "normal") {
        qputenv("NORVAK_API_ROOT_URL", (root.isEmpty() ? server->root() : root).toString().toUtf8());
        const QString prefsPath = preferencesFile.isEmpty() ? dir.filePath("preferences.json") : preferencesFile;
        if (!QFileInfo::exists(prefsPath)) {
            QByteArray prefs = R"({"isAgree": true, "isServiceModeVal": )" + QByteArray::number(serviceMode);
            if (look.dark) prefs += R"(, "theme": 0)";
            test::writeFile(prefsPath, prefs + "}");
        }
        window = std::make_unique<MainWindow>();
        window->resize(look.size);
        platform = std::make_unique<QtPlatform>(window.get(), prefsPath);
        PlatformServices services = platform->services();
        services.fileChooser = &files;
        // What the program's start does, with the test's file chooser.
        shell = new AppShell(services, window->hostView());
        registerModulesForDisplay(shell->context());
        shell->start();
        window->show();
        waitFor([this] { return shell->router() != nullptr; });
        norvak::testing::setClientTimeouts(*client::ensureServerServices(shell->context()).environment);
        // The start centres the window at its first size; at the larger size it would reach past the
        // screen's edge, which no picture of the screen can show. Each part of the layer has an X server of
        // its own, so the window's corner is the screen's.
        window->resize(look.size);
        window->move(0, 0);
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
        if (!waitFor([&] { return in; }) || ctx().storedToken().empty()) return false;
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
        });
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
        waitFor([&] { return int(router().routeStack().size()) < depth; });
        settle();
    }

    // The screen shows what the window renders, the texts are whole; a picture when asked for.
    void check(const QString& stop) {
        SCOPED_TRACE(stop.toStdString());
        const QString name = look.name() + QLatin1Char('-') + mode + QLatin1Char('-') + stop;
        // Let the expose, the paint and any fade finish. On a busy machine they may take any time, so the
        // wait ends when the screen agrees and is bounded only so that a stale screen ends the test.
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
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

// The shown multi-line field of the current page inside the box named `box` ("questionField",
// "judgementField").
inline QPlainTextEdit* shownField(DisplayApp& app, const QString& box) {
    for (auto* field : shownTextFields(app.router().currentPage()))
        if (field->parentWidget()->objectName() == box) return field;
    return nullptr;
}

class Display : public ::testing::TestWithParam<Look> {};

inline std::string lookName(const ::testing::TestParamInfo<Look>& info) {
    return info.param.name().replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
}

// The tab host of the page shown under the home screen's current entry or 模块 tab.
inline ui::ModuleTabHost* shownTabHost(QWidget* window) {
    for (auto* h : window->findChildren<ui::ModuleTabHost*>())
        if (h->isVisibleTo(window)) return h;
    return nullptr;
}

// Another program holding the X clipboard and selection, from its start until `leave`; then no program
// owns either.
class ClipboardOwner {
public:
    // It offers `text` as plain text, or with `richTextAlone` as bold rich text and nothing else.
    explicit ClipboardOwner(const QString& text, bool richTextAlone = false) {
        process_.start(QStringLiteral(NORVAK_CLIPBOARD_OWNER),
                       richTextAlone ? QStringList{QStringLiteral("--html"), text} : QStringList{text});
        // A program's start on a busy machine takes what it takes; it is waited for until it speaks or ends.
        waitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        owns_ = process_.canReadLine() && process_.readLine().startsWith("owned") &&
                waitFor([&] {
                    for (auto mode : {QClipboard::Clipboard, QClipboard::Selection}) {
                        const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
                        if (!data) return false;
                        if (richTextAlone ? data->hasText() || !data->html().contains(text) : data->text() != text)
                            return false;
                    }
                    return true;
                });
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
        });
    }

private:
    QProcess process_;
    bool owns_ = false;
};

}  // namespace norvak::display
