#include "shell/Routes.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/ui/HomePage.h"

namespace norvak {

DetailPageArgs DetailPageArgs::fromJson(const RouteArgs& args) {
    DetailPageArgs out;
    if (!args.is_object()) return out;
    if (auto it = args.find("isNavigated"); it != args.end() && it->is_boolean()) out.isNavigated = it->get<bool>();
    if (auto it = args.find("id"); it != args.end() && it->is_number_integer()) out.id = it->get<std::int64_t>();
    if (auto it = args.find("index"); it != args.end() && it->is_number_integer()) out.index = it->get<std::int64_t>();
    if (auto it = args.find("result"); it != args.end() && it->is_object()) out.result = *it;
    return out;
}

RouteArgs DetailPageArgs::toJson() const {
    RouteArgs j = RouteArgs::object();
    if (isNavigated) j["isNavigated"] = *isNavigated;
    j["id"] = id;
    j["index"] = index;
    if (result) j["result"] = *result;
    return j;
}

DetailPageArgs DetailPageArgs::forCastRequest(nlohmann::ordered_json request) {
    return {true, 0, 0, std::move(request)};
}

DetailPageArgs DetailPageArgs::forSavedCase(std::int64_t caseId, std::int64_t position) {
    return {true, caseId, position, std::nullopt};
}

namespace {

// The empty page a route shows until its module lands: it names the route so that navigation can be
// followed on screen.
QWidget* makePlaceholderPage(const QString& title, const QString& route) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PlaceholderPage"));
    page->setProperty("route", route);
    auto* layout = new QVBoxLayout(page);
    auto* titleLabel = new QLabel(title, page);
    titleLabel->setObjectName(QStringLiteral("placeholderTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    auto* routeLabel = new QLabel(route, page);
    routeLabel->setObjectName(QStringLiteral("placeholderRoute"));
    routeLabel->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(titleLabel);
    layout->addWidget(routeLabel);
    layout->addStretch(1);
    return page;
}

// The web page route has no content of its own.
QWidget* makeWebViewPage(const PageContext& ctx) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("WebViewPage"));
    page->setProperty("route", ctx.route);
    return page;
}

}  // namespace

RouteTable::RouteTable() {
    struct Row {
        const char* name;
        const char* kind;
        const char* title;
    };
    static const Row rows[] = {
        {routes::init, "AgreementGatePage", "用户协议"},
        {routes::home, "HomePage", "首页"},
        {routes::settingsNavigate, "ModuleSettingsPage", "模块设置"},
        {routes::settingsFunction, "FunctionSettingsPage", "功能设置"},
        {routes::settingsMeihuaColor, "TrigramColorSettingsPage", "八卦颜色设置"},
        {routes::settingsServiceMode, "ServiceModePage", "应用服务模式"},
        {routes::webview, "WebViewPage", "网页"},
        {routes::liuyaoDetail, "LiuYaoDetailPage", "六爻排盘"},
        {routes::liurenDetail, "LiuRenDetailPage", "六壬排盘"},
        {routes::meihuaDetail, "MeiHuaDetailPage", "梅花易数"},
        {routes::explain, "HexagramTextPage", "卦辞详解"},
        {routes::baziDetail, "BaZiDetailPage", "八字排盘"},
        {routes::qimenDetail, "QiMenDetailPage", "奇门遁甲"},
        {routes::jinkouDetail, "JinKouJueDetailPage", "金口诀"},
        {routes::about, "AboutPage", "关于我们"},
        {routes::accountAbout, "AccountPage", "账号"},
        {routes::login, "LoginPage", "登录"},
        {routes::resetPassword, "ResetPasswordPage", "重置密码"},
        {routes::avatar, "AvatarPage", "修改头像"},
        {routes::bijiDetail, "NoteEditPage", "笔记"},
        {routes::destroy, "DeleteAccountPage", "注销账号"},
        {routes::exportCases, "CaseExportPage", "案例导出"},
    };
    for (const Row& r : rows) {
        RouteEntry e{QString::fromUtf8(r.name), QString::fromUtf8(r.kind), QString::fromUtf8(r.title), {}, true};
        e.factory = [title = e.title](const PageContext& ctx) { return makePlaceholderPage(title, ctx.route); };
        entries_.push_back(std::move(e));
    }
    setPageFactory(QString::fromUtf8(routes::webview), makeWebViewPage);
    setPageFactory(QString::fromUtf8(routes::home), [](const PageContext& ctx) { return new ui::HomePage(ctx.app); });
}

const RouteEntry* RouteTable::find(const QString& name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

bool RouteTable::setPageFactory(const QString& name, PageFactory factory) {
    if (!factory) return false;
    for (auto& e : entries_) {
        if (e.name == name) {
            e.factory = std::move(factory);
            e.placeholder = false;
            return true;
        }
    }
    return false;
}

QWidget* RouteTable::build(const PageContext& context) const {
    const RouteEntry* e = find(context.route);
    return e ? e->factory(context) : nullptr;
}

std::vector<QString> RouteTable::placeholderRoutes() const {
    std::vector<QString> out;
    for (const auto& e : entries_)
        if (e.placeholder) out.push_back(e.name);
    return out;
}

}  // namespace norvak
