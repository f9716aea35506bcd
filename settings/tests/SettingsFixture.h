#pragma once
// A window with the navigator, over fake platform services whose preferences start as `stored`.
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "FakePlatform.h"
#include "settings/SettingsModule.h"
#include "shell/AppContext.h"
#include "shell/AppQuit.h"
#include "shell/AppRouter.h"
#include "shell/ui/ScreenScaling.h"

namespace norvak::test {

struct SettingsFixture {
    fakes::FakePlatform platform;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppRouter* router = nullptr;
    std::vector<int> quits;           // the exit statuses asked for
    std::vector<int> flushesAtQuit;   // how often the store had been flushed when each was asked for

    explicit SettingsFixture(PrefEntries stored = {}) {
        platform.preferences.stored = std::move(stored);
        ctx = std::make_unique<AppContext>(platform.services());
        ctx->preferences().load(platform.preferences);
        registerSettingsScreens(*ctx);
        ctx->runRootBuildSteps();
        setQuitHandler(*ctx, [this](int status) {
            quits.push_back(status);
            flushesAtQuit.push_back(platform.preferences.flushCount);
        });
        window->resize(1280, 768);
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        router = new AppRouter(*ctx, window.get());
        router->setTransitionsEnabled(false);
        l->addWidget(router);
        ctx->setRouter(router);
        ui::followWindowSize(*ctx, window.get());
        window->show();
    }
    ~SettingsFixture() {
        window.reset();  // pages first: they hold references into the context
    }

    template <class Page>
    Page* open(const char* route) {
        router->pushNamed(QString::fromUtf8(route));
        settle();
        return qobject_cast<Page*>(router->currentPage());
    }
    // The stored entry as text ("" when absent or of another kind).
    std::string storedText(const std::string& key) const {
        auto it = platform.preferences.stored.find(key);
        if (it == platform.preferences.stored.end()) return "";
        if (auto* s = std::get_if<std::string>(&it->second)) return *s;
        return "";
    }
    std::optional<PrefValue> stored(const std::string& key) const {
        auto it = platform.preferences.stored.find(key);
        if (it == platform.preferences.stored.end()) return std::nullopt;
        return it->second;
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The dialog of `objectName` over `window`, if one is open.
template <class T>
T* findOverlay(QWidget* window, const QString& objectName) {
    for (T* d : window->findChildren<T*>(objectName))
        if (d->isVisible()) return d;
    return nullptr;
}

}  // namespace norvak::test
