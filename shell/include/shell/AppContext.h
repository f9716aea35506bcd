#pragma once
// The shared instances of one running application (preferences, platform services, the route table and
// the controllers that several pages share). Pages receive it; nothing here is a global.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/PlatformServices.h"
#include "shell/AppPreferences.h"
#include "shell/Routes.h"
#include "shell/ScreenAdapter.h"

namespace norvak {

class AppRouter;
struct AppTheme;

class AppContext {
public:
    explicit AppContext(PlatformServices services);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const PlatformServices& services() const { return services_; }
    AppPreferences& preferences() { return preferences_; }
    const AppPreferences& preferences() const { return preferences_; }
    RouteTable& routes() { return routes_; }
    ScreenAdapter& screen() { return screen_; }
    // Valid once the root view is built (null before).
    AppRouter* router() const { return router_; }
    void setRouter(AppRouter* router) { router_ = router; }
    const AppTheme& theme() const;
    void setDarkTheme(bool dark) { dark_ = dark; }
    bool isDarkTheme() const { return dark_; }

    // The sign-in token as stored, "" when none. The user store installs its reader at root build;
    // until then the plain "token" entry is read, which is enough to choose the first screen.
    std::string storedToken() const;
    void setStoredTokenReader(std::function<std::string()> reader) { tokenReader_ = std::move(reader); }

    // Shared instances by type: one of each, owned by the context and destroyed with it (after the
    // pages, which the router owns). `put` replaces an earlier instance of the same type.
    template <class T>
    T* find() const {
        auto it = shared_.find(std::type_index(typeid(T)));
        return it == shared_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    T& put(std::shared_ptr<T> instance) {
        T& ref = *instance;
        shared_[std::type_index(typeid(T))] = std::move(instance);
        return ref;
    }
    // The registered instance, or a new one made from `args` and registered ("a page that finds none
    // registered registers a new one").
    template <class T, class... Args>
    T& findOrPut(Args&&... args) {
        if (T* t = find<T>()) return *t;
        return put(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // Steps run by the root view after the preferences are loaded and before the first page is built,
    // in the order added (modules register their shared controllers here).
    void addRootBuildStep(std::function<void(AppContext&)> step) { rootSteps_.push_back(std::move(step)); }
    void runRootBuildSteps();

    // Work the root view waits for (the keyring probe), started once the preferences are loaded. Each
    // step gets `ready` and calls it once, later, from the event loop: it must never block, since the
    // window is shown and painted meanwhile. The root view is built when every step has called it, at
    // once when there is none.
    using RootPreparation = std::function<void(AppContext&, std::function<void()> ready)>;
    void addRootPreparation(RootPreparation step) { rootPreparations_.push_back(std::move(step)); }
    bool hasRootPreparations() const { return !rootPreparations_.empty(); }
    void runRootPreparations(std::function<void()> allReady);

private:
    PlatformServices services_;
    AppPreferences preferences_;
    RouteTable routes_;
    ScreenAdapter screen_;
    AppRouter* router_ = nullptr;
    bool dark_ = false;
    std::function<std::string()> tokenReader_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> shared_;
    std::vector<std::function<void(AppContext&)>> rootSteps_;
    std::vector<RootPreparation> rootPreparations_;
};

}  // namespace norvak
