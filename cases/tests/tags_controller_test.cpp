#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FakePlatform.h"
#include "cases/TagsController.h"
#include "shell/AppContext.h"

using namespace norvak;
using norvak::cases::CaseTagGroup;
using norvak::cases::CaseTagItem;
using norvak::cases::TagsController;

TEST(TagsController, SharedInstanceStartsEmptyAndDefaultsDoNotPileUp) {
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());
    auto& tags = cases::sharedTagsController(ctx);
    EXPECT_EQ(&tags, &cases::sharedTagsController(ctx));
    EXPECT_TRUE(tags.tags().empty());

    QSignalSpy spy(&tags, &TagsController::changed);
    tags.defaultTagGroups();
    tags.defaultTagGroups();
    EXPECT_EQ(spy.count(), 2);
    ASSERT_EQ(tags.tags().size(), 10u);
    const char* expected[] = {"默认标签", "天气占", "情感占", "工作", "官运", "同学", "好友", "公司同事", "考试占", "问财运"};
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const auto& t = *tags.tags()[i];
        EXPECT_EQ(t.name(), expected[i]);
        EXPECT_EQ(t.result(), expected[i]);
        EXPECT_EQ(t.selected(), i == 0);
        EXPECT_EQ(t.isMutex(), i == 0);
        EXPECT_TRUE(t.items().empty());
    }
}

TEST(TagsController, GroupJsonKeepsKeyOrderAndFollowsTheList) {
    TagsController tags;
    tags.defaultTagGroups();
    CaseTagGroup group(tags.tags());
    const auto j = group.toJson();
    const std::string head =
        R"({"key":"text1","isRadio":false,"title":"标签","type":"wrap","desc":"打上标签，方便查找","titleSuffix":"","items":[)";
    EXPECT_EQ(j.dump().substr(0, head.size()), head);
    ASSERT_EQ(j["items"].size(), 10u);
    EXPECT_EQ(j["items"][0].dump(), R"({"name":"默认标签","result":"默认标签","selected":true,"isMutex":true,"items":[]})");
    EXPECT_EQ(j["items"][9].dump(), R"({"name":"问财运","result":"问财运","selected":false,"isMutex":false,"items":[]})");

    // The group reads the controller's list: a change to a tag shows in the next JSON, and is announced.
    QSignalSpy spy(tags.tags()[3].get(), &CaseTagItem::changed);
    tags.tags()[3]->setSelected(true);
    tags.tags()[3]->setSelected(true);  // no change, no notice
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(group.toJson()["items"][3]["selected"].get<bool>());
}
