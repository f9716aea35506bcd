#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "FakePlatform.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"

using namespace norvak;
using json = nlohmann::ordered_json;

TEST(RouteTable, TheTwentyTwoRoutesInOrder) {
    const char* expected[] = {
        "/init", "/home", "/settings/navigate", "/settings/function", "/settings/meihuacolor",
        "/settings/servicemode", "/webview/webview", "/liuyao/detail", "/liuren/detail", "/meihua/detail",
        "/explain/explain", "/bazi/detail", "/qimen/detail", "/jinkou/detail", "/about/about",
        "/account/about", "/login/login", "/resetpwd/resetpwd", "/avatar/avatar", "/biji_detail/biji_detail",
        "/destroy/destroy", "/export/export",
    };
    RouteTable table;
    ASSERT_EQ(table.entries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(table.entries()[i].name, expected[i]) << i;
}

TEST(RouteTable, ModulesReplaceThePlaceholderOfTheirRouteOnly) {
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());
    RouteTable& table = ctx.routes();
    EXPECT_EQ(table.placeholderRoutes().size(), 20u);  // all but the web page (no content) and the home screen

    std::unique_ptr<QWidget> placeholder(table.build({ctx, "/liuren/detail", json::object()}));
    ASSERT_TRUE(placeholder);
    auto* title = placeholder->findChild<QLabel*>("placeholderTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("六壬排盘"));

    json seen;
    EXPECT_TRUE(table.setPageFactory("/liuren/detail", [&](const PageContext& pc) {
        seen = pc.args;
        auto* w = new QWidget;
        w->setObjectName("LiuRenDetailPage");
        return w;
    }));
    EXPECT_FALSE(table.setPageFactory("/liuren/nothing", [](const PageContext&) { return new QWidget; }));
    EXPECT_EQ(table.placeholderRoutes().size(), 19u);
    auto args = DetailPageArgs::forSavedCase(42, 3).toJson();
    std::unique_ptr<QWidget> page(table.build({ctx, "/liuren/detail", args}));
    EXPECT_EQ(page->objectName(), "LiuRenDetailPage");
    EXPECT_EQ(seen, args);
    EXPECT_EQ(table.build({ctx, "/nowhere", json::object()}), nullptr);

    std::unique_ptr<QWidget> web(table.build({ctx, "/webview/webview", json::object()}));
    EXPECT_TRUE(web->children().isEmpty());
}

TEST(DetailPageArgs, TheTwoSendersAndTheirJson) {
    auto cast = DetailPageArgs::forCastRequest({{"dateTime", "2024-02-10 12:00"}, {"xb", 1}});
    EXPECT_EQ(cast.toJson().dump(), R"({"isNavigated":true,"id":0,"index":0,"result":{"dateTime":"2024-02-10 12:00","xb":1}})");
    EXPECT_EQ(DetailPageArgs::forSavedCase(1234567890123, 5).toJson().dump(),
              R"({"isNavigated":true,"id":1234567890123,"index":5})");
    EXPECT_EQ(DetailPageArgs::fromJson(cast.toJson()), cast);
    // Embedded pages find no arguments at all.
    DetailPageArgs embedded = DetailPageArgs::fromJson(json::object());
    EXPECT_FALSE(embedded.isNavigated);
    EXPECT_EQ(embedded.id, 0);
    EXPECT_FALSE(embedded.result);
    EXPECT_EQ(DetailPageArgs::fromJson(json()), embedded);
}

TEST(DetailPageArgs, WrongTypedKeysReadAsAbsent) {
    auto args = DetailPageArgs::fromJson(json::parse(R"({"isNavigated":"yes","id":"12","index":1.5,"result":[1]})"));
    EXPECT_EQ(args, DetailPageArgs{});
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
