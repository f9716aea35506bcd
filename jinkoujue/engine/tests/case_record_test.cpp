#include <gtest/gtest.h>

#include "jinkoujue/case_record.h"

namespace norvak::jkj {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDefaultJson =
    R"({"id":0,"df":0,"gr":1,"th":2,"sc":0,"yj":0,"dry":[],"shi":"","time":1720615980000,"type":1,)"
    R"("guiren":1,"paiban":3,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})";

TEST(JinKouJueCaseRecord, DefaultRecordJsonText) {
    EXPECT_EQ(defaultJinKouJueCaseRecord().toJson().dump(), kDefaultJson);
}

TEST(JinKouJueCaseRecord, RoundTrips) {
    JinKouJueCaseRecord r;
    r.df = 11;
    r.sc = 5;
    r.yj = 7;
    r.dry = {0, 4, 2, 6, 0, 0, 6, 6};
    r.time = 1720615980000;
    r.type = 2;
    r.guiren = 2;
    r.paiban = 1;
    r.shehai = 1;
    r.guazhu1 = {1, 6, 6};
    r.guazhu2 = {2, 0};
    r.guirenfun = 1;
    const Json j = r.toJson();
    EXPECT_EQ(j.dump(),
              R"({"id":0,"df":11,"gr":1,"th":2,"sc":5,"yj":7,"dry":[0,4,2,6,0,0,6,6],"shi":"","time":1720615980000,)"
              R"("type":2,"guiren":2,"paiban":1,"shehai":1,"guazhu1":[1,6,6],"guazhu2":[2,0],"guirenfun":1})");
    auto back = JinKouJueCaseRecord::fromJson(Json::parse(j.dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, r);

    // Five indexes of a 干支 cast are kept, so that the case recasts the same chart.
    r.dry = {4, 6, 0, 0, 6};
    auto five = JinKouJueCaseRecord::fromJson(r.toJson());
    ASSERT_TRUE(five) << five.error();
    EXPECT_EQ(five->dry, r.dry);
    // Keys in another order read the same.
    auto shuffled = Json::parse(R"({"guirenfun":3,"id":0,"df":0,"gr":1,"th":2,"sc":0,"yj":0,"dry":[],"shi":"",)"
                                R"("time":1720615980000,"type":1,"guiren":1,"paiban":3,"shehai":2,"guazhu1":[],"guazhu2":[]})");
    auto s = JinKouJueCaseRecord::fromJson(shuffled);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, defaultJinKouJueCaseRecord());
}

TEST(JinKouJueCaseRecord, RefusesBadRecordsWhole) {
    auto with = [](const char* key, Json value) {
        Json j = Json::parse(kDefaultJson);
        j[key] = std::move(value);
        return j;
    };
    auto without = [](const char* key) {
        Json j = Json::parse(kDefaultJson);
        j.erase(key);
        return j;
    };
    const std::pair<const char*, Json> bad[] = {
        {"not an object", Json::array({1, 2})},
        {"text", Json("{}")},
        {"missing id", without("id")},
        {"missing guirenfun", without("guirenfun")},
        {"missing shi", without("shi")},
        {"null time", with("time", nullptr)},
        {"time as text", with("time", "1720615980000")},
        {"float type", with("type", 1.5)},
        {"type 0", with("type", 0)},
        {"type 4", with("type", 4)},
        {"yj 12", with("yj", 12)},
        {"sc -1", with("sc", -1)},
        {"shehai 3", with("shehai", 3)},
        {"shi number", with("shi", 0)},
        {"time before range", with("time", -12000000000000LL)},
        {"time after range", with("time", 7400000000000LL)},
        {"dry not a list", with("dry", 3)},
        {"dry of six", with("dry", Json::array({0, 0, 0, 0, 0, 0}))},
        {"dry with text", with("dry", Json::array({0, 0, 0, 0, "0", 0, 0, 0}))},
        {"dry stem 10", with("dry", Json::array({10, 0, 0, 0, 0, 0, 0, 0}))},
        {"dry pair parity", with("dry", Json::array({0, 0, 0, 0, 1, 0, 0, 0}))},
        {"dry five, day parity", with("dry", Json::array({0, 0, 1, 0, 0}))},
        {"dry five, branch 12", with("dry", Json::array({12, 0, 0, 0, 0}))},
        {"guazhu1 branch 12", with("guazhu1", Json::array({1, 12}))},
        {"guazhu2 stem 10", with("guazhu2", Json::array({1, 10, 0}))},
        {"guazhu1 text", with("guazhu1", "1,0")},
        {"tianhou 2", with("tianhou", 2)},
        {"tianhou -1", with("tianhou", -1)},
        {"tianhou as text", with("tianhou", "1")},
        {"tianhou as bool", with("tianhou", true)},
        {"tianhou float", with("tianhou", 0.5)},
        {"tianhou list", with("tianhou", Json::array({1}))},
    };
    for (const auto& [name, json] : bad) {
        auto r = JinKouJueCaseRecord::fromJson(json);
        EXPECT_FALSE(r) << name;
        EXPECT_FALSE(r.error().empty()) << name;
    }
    // A 干支 case without its stems and branches cannot be recast.
    Json ganZhi = Json::parse(kDefaultJson);
    ganZhi["type"] = 2;
    EXPECT_FALSE(JinKouJueCaseRecord::fromJson(ganZhi));
    ganZhi["dry"] = Json::array({0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(JinKouJueCaseRecord::fromJson(ganZhi));
}

// The 天后 rule comes after the sixteen keys that every record holds; a record without it (every record
// written before it was kept) reads as unset, and so does a null one.
TEST(JinKouJueCaseRecord, TheTianHouRuleIsAnOptionalLastKey) {
    for (int rule : {0, 1}) {
        JinKouJueCaseRecord r;
        r.tianhou = rule;
        const std::string text = r.toJson().dump();
        EXPECT_EQ(text, std::string(kDefaultJson).insert(std::string(kDefaultJson).size() - 1,
                                                         ",\"tianhou\":" + std::to_string(rule)));
        auto back = JinKouJueCaseRecord::fromJson(Json::parse(text));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->tianhou, rule);
        EXPECT_EQ(back->th, 2);
    }
    Json old = Json::parse(kDefaultJson);
    auto r = JinKouJueCaseRecord::fromJson(old);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->tianhou, std::nullopt);
    EXPECT_EQ(r->toJson().dump(), kDefaultJson);
    old["tianhou"] = nullptr;
    r = JinKouJueCaseRecord::fromJson(old);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->tianhou, std::nullopt);
}

TEST(JinKouJueCaseRecord, CarriesValuesItDoesNotJudge) {
    // Choice codes and the constant keys are carried as stored; the engine handles every value of them.
    Json j = Json::parse(kDefaultJson);
    j["guiren"] = 0;
    j["guirenfun"] = 9;
    j["paiban"] = 7;
    j["id"] = 42;
    j["df"] = 12;  // selects the 巳 palace, as the chart computation does
    j["guazhu1"] = Json::array({2, 5, 5});
    j["guazhu2"] = Json::array({1});
    auto r = JinKouJueCaseRecord::fromJson(j);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->guiren, 0);
    EXPECT_EQ(r->guirenfun, 9);
    EXPECT_EQ(r->paiban, 7);
    EXPECT_EQ(r->id, 42);
    EXPECT_EQ(r->df, 12);
    EXPECT_EQ(r->guazhu1, (std::vector<int>{2, 5, 5}));
}

}  // namespace
}  // namespace norvak::jkj
