#pragma once
// The 22 named routes, in the order the application registers them, with the factory that builds each
// route's page. Modules whose pages arrive later replace the placeholder factory of their route from
// their registration function (see app/CMakeLists.txt).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <nlohmann/json.hpp>

class QWidget;

namespace norvak {

class AppContext;

// The argument map of a route: a JSON object (empty when the route was opened without arguments).
using RouteArgs = nlohmann::ordered_json;

// The argument map of every chart page, {"isNavigated", "id", "index", "result"}. Route arguments are
// checked like stored data: a key of the wrong type reads as absent.
struct DetailPageArgs {
    std::optional<bool> isNavigated;  // absent when the page is embedded in another screen
    std::int64_t id = 0;              // server id of the case to reopen; 0 for a fresh chart
    std::int64_t index = 0;           // position of that case in the shared case list
    std::optional<nlohmann::ordered_json> result;  // the casting request of a module tab host's form

    static DetailPageArgs fromJson(const RouteArgs& args);
    RouteArgs toJson() const;  // keys in the order above; absent ones left out

    // What a module tab host sends: {"isNavigated": true, "id": 0, "index": 0, "result": request}.
    static DetailPageArgs forCastRequest(nlohmann::ordered_json request);
    // What the case list sends: {"isNavigated": true, "id": caseId, "index": position}.
    static DetailPageArgs forSavedCase(std::int64_t caseId, std::int64_t position);
    friend bool operator==(const DetailPageArgs&, const DetailPageArgs&) = default;
};

// What a page factory receives: the application context, the route it builds and that route's arguments.
struct PageContext {
    AppContext& app;
    QString route;
    RouteArgs args;
};

// Builds a new page for its route. The router owns the returned widget.
using PageFactory = std::function<QWidget*(const PageContext&)>;

namespace routes {
inline constexpr const char* init = "/init";
inline constexpr const char* home = "/home";
inline constexpr const char* settingsNavigate = "/settings/navigate";
inline constexpr const char* settingsFunction = "/settings/function";
inline constexpr const char* settingsMeihuaColor = "/settings/meihuacolor";
inline constexpr const char* settingsServiceMode = "/settings/servicemode";
inline constexpr const char* webview = "/webview/webview";
inline constexpr const char* liuyaoDetail = "/liuyao/detail";
inline constexpr const char* liurenDetail = "/liuren/detail";
inline constexpr const char* meihuaDetail = "/meihua/detail";
inline constexpr const char* explain = "/explain/explain";
inline constexpr const char* baziDetail = "/bazi/detail";
inline constexpr const char* qimenDetail = "/qimen/detail";
inline constexpr const char* jinkouDetail = "/jinkou/detail";
inline constexpr const char* about = "/about/about";
inline constexpr const char* accountAbout = "/account/about";
inline constexpr const char* login = "/login/login";
inline constexpr const char* resetPassword = "/resetpwd/resetpwd";
inline constexpr const char* avatar = "/avatar/avatar";
inline constexpr const char* bijiDetail = "/biji_detail/biji_detail";
inline constexpr const char* destroy = "/destroy/destroy";
inline constexpr const char* exportCases = "/export/export";
}  // namespace routes

struct RouteEntry {
    QString name;      // "/liuren/detail"
    QString pageKind;  // the page class that belongs there, e.g. "LiuRenDetailPage"
    QString title;     // a short Chinese name, shown by the placeholder page
    PageFactory factory;
    bool placeholder = true;  // still the empty page that names the route
};

class RouteTable {
public:
    RouteTable();  // the 22 routes, in order, each with its placeholder (or built-in) page

    const std::vector<RouteEntry>& entries() const { return entries_; }
    const RouteEntry* find(const QString& name) const;
    // Installs the page of `name`; false (and nothing changes) for a name that is not one of the routes.
    bool setPageFactory(const QString& name, PageFactory factory);
    // Builds a new page for `name`, or nullptr for an unknown route.
    QWidget* build(const PageContext& context) const;
    // The routes that still show their placeholder page.
    std::vector<QString> placeholderRoutes() const;

private:
    std::vector<RouteEntry> entries_;
};

}  // namespace norvak
