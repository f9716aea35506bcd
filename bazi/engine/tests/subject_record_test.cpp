#include <gtest/gtest.h>

#include "bazi/subject_record.h"

using namespace norvak::bazi;
namespace cal = norvak::cal;
using nlohmann::ordered_json;

TEST(BaZiSubjectRecord, JsonRoundTripKeepsKeyOrder) {
    const auto d = defaultBaZiSubjectRecord();
    EXPECT_EQ(baZiSubjectToJson(d).dump(), R"({"id":0,"xb":"1","shi":"","name":"","time":1720615980000})");
    auto m = baZiSubjectMoment(d);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (cal::DateTime{2024, 7, 10, 20, 53, 0}));  // China Standard Time, whatever TZ says
    const auto woman = baZiSubjectFor({2024, 7, 10, 20, 53, 0}, 2);
    EXPECT_EQ(baZiSubjectToJson(woman).dump(), R"({"id":0,"xb":"2","shi":"","name":"","time":1720615980000})");
    EXPECT_EQ(baZiSubjectFromJson(baZiSubjectToJson(woman)), woman);
    EXPECT_EQ(baZiSubjectGender(woman), 2);
}

TEST(BaZiSubjectRecord, RefusesWrongShapes) {
    const auto good = baZiSubjectToJson(defaultBaZiSubjectRecord());
    EXPECT_TRUE(baZiSubjectFromJson(good));
    for (const char* key : {"id", "xb", "shi", "name", "time"}) {
        auto missing = good;
        missing.erase(key);
        EXPECT_FALSE(baZiSubjectFromJson(missing)) << key;
    }
    const std::pair<const char*, ordered_json> wrong[] = {
        {"id", "0"}, {"xb", 1}, {"shi", nullptr}, {"name", 3}, {"time", "1720615980000"}, {"time", 1.5},
        {"time", ordered_json::parse("18446744073709551615")}};
    for (const auto& [key, value] : wrong) {
        auto bad = good;
        bad[key] = value;
        EXPECT_FALSE(baZiSubjectFromJson(bad)) << key << " " << value.dump();
    }
    EXPECT_FALSE(baZiSubjectFromJson(ordered_json::array()));
    EXPECT_FALSE(baZiSubjectFromJson(ordered_json("{}")));
}

TEST(BaZiSubjectRecord, OutsideValuesReadAsAbsent) {
    BaZiSubjectRecord r = defaultBaZiSubjectRecord();
    r.xb = "男";
    EXPECT_FALSE(baZiSubjectGender(r));
    r.xb = "";
    EXPECT_FALSE(baZiSubjectGender(r));
    r.time = INT64_MAX;
    EXPECT_FALSE(baZiSubjectMoment(r));
    r.time = cal::toEpochMs({1500, 1, 1, 0, 0, 0});
    EXPECT_FALSE(baZiSubjectMoment(r));
}
