#include "shell/AppShell.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QWindow>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/WindowPreparation.h"
#include "shell/ui/PopupPlacement.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UserPlace.h"

namespace norvak {

namespace {

// How long the root preparations wait for the window's first frame before they start anyway (a window
// that is not being shown, or not yet).
constexpr int kFirstFrameWaitMs = 250;

// Calls `fire` (queued, so after the frame has gone out) when its window paints for the first time.
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> fire) : QObject(window), fire_(std::move(fire)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] {
                fire_();
                deleteLater();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> fire_;
    bool seen_ = false;
};

// Runs `then` once: right after `window` has painted its first frame, or `fallbackMs` from now if it has
// not by then.
void afterFirstFrame(QWidget* window, QObject* context, int fallbackMs, std::function<void()> then) {
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    auto fire = [once] {
        if (*once) std::exchange(*once, {})();
    };
    if (window->windowHandle() && window->windowHandle()->isExposed()) return fire();
    new FirstPaintWatcher(window, fire);
    QTimer::singleShot(fallbackMs, context, fire);
}

// The window's close goes through the application's place: work that must not be cut short (a save on its
// way) holds it and closes the window again when done; a close let through means the window is going.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, ui::UserPlace& place) : QObject(window), window_(window), place_(&place) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::Close || !place_) return false;
        if (place_->windowGoing()) return false;
        QPointer<QWidget> window(window_);
        if (place_->holdClose([window] {
                if (window) window->close();
            })) {
            event->ignore();
            return true;
        }
        place_->setWindowGoing();
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPointer<ui::UserPlace> place_;
};

}  // namespace

QString initialRoute(bool loggedIn) { return QString::fromUtf8(loggedIn ? routes::home : routes::login); }

QString startRoute(bool loggedIn, bool agreed) { return agreed ? initialRoute(loggedIn) : QString::fromUtf8(routes::init); }

AppShell::AppShell(const PlatformServices& services, QWidget* hostView)
    : QObject(hostView), context_(std::make_unique<AppContext>(services)), hostView_(hostView) {}

AppShell::~AppShell() {
    // The window goes with the shell, however the application ends: whatever its pages' closing would
    // ask or draw is kept by its owner instead. Pages may hold references into the context: closed first.
    if (auto* place = context_->find<ui::UserPlace>()) place->setWindowGoing();
    delete router_.data();
}

void AppShell::start(std::function<void()> rootStarted) {
    rootStarted_ = std::move(rootStarted);
    // Single-line fields answer drags by their caps and checks, and paste by the multi-line fields' rule,
    // from the first page on: the sign-in page's code field is there before any multi-line field is.
    ui::guardLineEditDrops();
    ui::guardLineEditPastes();
    const PlatformServices& s = context_->services();
    if (s.windowControl) {
        s.windowControl->ensureInitialized();
        if (s.screenGeometry) {
            WindowControlService* wc = s.windowControl;
            // Not awaited: the root view starts whether or not the window could be prepared.
            prepareMainWindow(*wc, *s.screenGeometry, [wc] { showMainWindow(*wc); });
        }
    }
    setDebugLogHook(noOpLogger);
    // The root view waits for the preferences and then for the modules' preparations (the keyring),
    // neither of which blocks: the window is shown, in the theme's colours, while they run. They start
    // once that window has painted its first frame, since setting them going costs time too (the
    // keyring's first question loads its library and looks for the session bus).
    auto preferencesLoaded = [this] {
        applyAppearance();
        QPointer<AppShell> self(this);
        auto prepare = [self] {
            if (self)
                self->context_->runRootPreparations([self] {
                    if (self) self->buildRoot();
                });
        };
        if (context_->hasRootPreparations() && context_->services().windowControl && hostView_)
            afterFirstFrame(hostView_->window(), this, kFirstFrameWaitMs, prepare);
        else
            prepare();
    };
    if (s.preferences) {
        context_->preferences().load(*s.preferences, preferencesLoaded);
    } else {
        preferencesLoaded();
    }
}

void AppShell::applyAppearance() {
    const int themeSetting = readThemeSetting(context_->preferences());
    debugLog("ThemeController onInit theme=" + std::to_string(themeSetting));
    context_->setDarkTheme(themeSetting == 0);

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        translator_ = new QTranslator(this);
        if (translator_->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                              QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            app->installTranslator(translator_);
        applyTheme(*app, context_->theme());
        // Text keeps its designed size whatever the desktop's text scale: sizes are given in pixels.
        QFont font = app->font();
        font.setPixelSize(14);
        app->setFont(font);
    }
}

void AppShell::buildRoot() {
    if (!hostView_) return;
    context_->runRootBuildSteps();
    loggedIn_ = !context_->storedToken().empty();

    // Before any page is built, so that pages are sized for the window they open in.
    ui::followWindowSize(*context_, hostView_->window());
    ui::keepMenusInsideWindow(hostView_->window());
    new CloseWatcher(hostView_->window(), ui::userPlace(*context_));

    if (!hostView_->layout()) {
        auto* layout = new QVBoxLayout(hostView_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    router_ = new AppRouter(*context_, hostView_);
    hostView_->layout()->addWidget(router_);
    context_->setRouter(router_);
    router_->pushNamed(startRoute(loggedIn_, context_->preferences().get(settings::isAgree)));
    if (rootStarted_) rootStarted_();
}

}  // namespace norvak
