/*
 * Checks the region table and the picker model built on it. The table tests walk from provinces to
 * cities to districts by passing each entry's code back into children(), then pin chosen rows by
 * position. The picker tests build a RegionPickerModel from a stored place, move its wheels and
 * read the resulting record. Row positions matter as much as names, because a wheel move carries
 * row numbers over to the new lists, so reordering table rows changes what the picker selects.
 */
#include <gtest/gtest.h>

#include <set>

#include "calendarui/RegionTable.h"

using namespace norvak::cal;

namespace {
// Returns a reference, so the many lookups in the loops below copy no table.
const RegionTable& T() { return regionTable(); }
}  // namespace

TEST(RegionTable, ProvincesInWheelOrder) {
    const char* want[] = {"110000 北京市", "120000 天津市", "130000 河北省", "140000 山西省", "150000 内蒙古自治区",
        "210000 辽宁省", "220000 吉林省", "230000 黑龙江省", "310000 上海市", "320000 江苏省", "330000 浙江省",
        "340000 安徽省", "350000 福建省", "360000 江西省", "370000 山东省", "410000 河南省", "420000 湖北省",
        "430000 湖南省", "440000 广东省", "450000 广西壮族自治区", "460000 海南省", "500000 重庆市", "510000 四川省",
        "520000 贵州省", "530000 云南省", "540000 西藏自治区", "610000 陕西省", "620000 甘肃省", "630000 青海省",
        "640000 宁夏回族自治区", "650000 新疆维吾尔自治区", "710000 台湾省", "810000 香港特别行政区",
        "820000 澳门特别行政区"};
    // The fatal check comes first because the loop indexes 34 rows without looking at the size
    // again.
    ASSERT_EQ(T().provinces().size(), 34u);
    for (size_t i = 0; i < 34; ++i) EXPECT_EQ(T().provinces()[i].code + " " + T().provinces()[i].name, want[i]);
}

// Walks the whole tree once, so the totals at the end cover each entry reachable from a province.
TEST(RegionTable, ShapeAndCounts) {
    size_t cities = 0, districts = 0;
    std::set<std::string> codes;
    for (const auto& p : T().provinces()) {
        codes.insert(p.code);
        const auto& cs = T().children(p.code);
        ASSERT_GE(cs.size(), 1u) << p.name;
        ASSERT_LE(cs.size(), 21u) << p.name;
        for (const auto& c : cs) {
            ++cities;
            codes.insert(c.code);
            const auto& ds = T().children(c.code);
            ASSERT_GE(ds.size(), 1u) << c.name;
            for (const auto& d : ds) {
                ++districts;
                codes.insert(d.code);
                // A district's longitude must be text that longitudeCorrection accepts, since it
                // refuses anything that is not a plain number in range.
                EXPECT_TRUE(longitudeCorrection(d.lng)) << d.name;
                double lat = std::stod(d.lat);
                EXPECT_TRUE(lat > 3 && lat < 54) << d.name;
            }
        }
    }
    // Only provinces and cities are keys with children, which makes 34 + 350 = 384; districts are
    // leaves.
    EXPECT_EQ(T().keyCount(), 34u + cities);
    EXPECT_EQ(cities, 350u);
    EXPECT_EQ(districts, 3088u);
    // The set drops duplicates, so a code reused at any level leaves it smaller than 34 + 350 +
    // 3088 = 3472.
    EXPECT_EQ(codes.size(), 34u + cities + districts);  // every code is distinct
}

TEST(RegionTable, TellingRows) {
    struct Row {
        const char* parent;
        size_t index;
        const char* code;
        const char* name;
        const char* lng;  // "" when not fixed
        const char* lat;
    };
    const Row rows[] = {
        {"110000", 0, "110100", "北京城区", "", ""},
        {"110100", 0, "110101", "东城区", "116.4484808", "39.89751283"},
        {"110100", 1, "110102", "西城区", "116.3728918", "39.91873621"},
        {"120000", 0, "120100", "天津城区", "", ""},
        {"310000", 0, "310100", "上海城区", "", ""},
        {"500000", 0, "500100", "重庆城区", "", ""},
        {"500000", 1, "500200", "重庆郊县", "", ""},
        {"810000", 0, "810100", "香港城区", "", ""},
        {"820000", 0, "820100", "澳门城区", "", ""},
        {"419000", 0, "419001", "济源市", "112.6087213", "35.07279332"},
        {"130100", 0, "130102", "长安区", "", ""},
        {"710000", 0, "710100", "台北市", "121.509062", "25.044332"},
        {"710000", 5, "710600", "高雄市", "", ""},
        {"710100", 0, "710101", "台北市", "121.509062", "25.044332"},
        {"130000", 10, "131100", "衡水市", "", ""},
        {"131100", 5, "131124", "饶阳县", "", ""},
        {"140000", 10, "141100", "吕梁市", "", ""},
        {"141100", 5, "141125", "柳林县", "", ""},
        {"140000", 5, "140600", "朔州市", "", ""},
        {"140600", 0, "140602", "朔城区", "", ""},
        {"110100", 5, "110108", "海淀区", "", ""},
    };
    for (const auto& r : rows) {
        const auto& list = T().children(r.parent);
        // Stops before list[r.index] could read past the end of a list that has become shorter.
        ASSERT_GT(list.size(), r.index) << r.parent;
        const auto& e = list[r.index];
        EXPECT_EQ(e.code, r.code);
        EXPECT_EQ(e.name, r.name);
        if (*r.lng) {
            EXPECT_EQ(e.lng, r.lng) << r.name;
            EXPECT_EQ(e.lat, r.lat) << r.name;
        }
    }
    // Each code picks the province whose last entry is checked: 419000 leads to 410000, 429000 to
    // 420000 and the remaining one to 460000. The std::string operand makes == compare text
    // instead of pointers.
    for (const char* pseudo : {"419000", "429000", "469000"})
        EXPECT_EQ(T().children(pseudo == std::string("419000") ? "410000" : pseudo == std::string("429000") ? "420000" : "460000").back().name,
                  "省直辖县级行政区划");
    EXPECT_EQ(T().children("650000").back().code, "659000");
    EXPECT_EQ(T().children("650000").back().name, "自治区直辖县级行政区划");
    EXPECT_EQ(T().children("710000").size(), 6u);
    // Each of these six cities holds a single district that repeats its name and longitude, so the
    // third wheel still has a row to show.
    for (const auto& c : T().children("710000")) {
        ASSERT_EQ(T().children(c.code).size(), 1u);
        EXPECT_EQ(T().children(c.code)[0].name, c.name);
        EXPECT_EQ(T().children(c.code)[0].lng, c.lng);
    }
    // Cities without districts of their own list their towns under the longer codes.
    for (const char* city : {"441900", "442000", "460400", "620200"}) {
        const auto& towns = T().children(city);
        ASSERT_GT(towns.size(), 1u) << city;
        EXPECT_GT(towns[0].code.size(), 6u) << city;
    }
}

TEST(RegionPicker, StartResolvesNamesWithFallbacks) {
    RegionPickerModel d(T(), defaultPlace());
    EXPECT_EQ(d.provinceIndex(), 0);
    EXPECT_EQ(d.cityIndex(), 0);
    EXPECT_EQ(d.districtIndex(), 0);
    EXPECT_EQ(d.record(), defaultPlace());
    // An unknown province puts all three wheels on row 0, and the coordinates "1" and "2" are
    // dropped because the record takes its own from the table.
    RegionPickerModel unknown(T(), {"火星", "x", "y", "1", "2"});
    EXPECT_EQ(unknown.record(), defaultPlace());
    // With only a province given, city and district fall to their first rows. The expected
    // coordinates are read from the table because this row's values are not pinned above.
    RegionPickerModel one(T(), {"河北省"});
    EXPECT_EQ(one.record(), (PlaceRecord{"河北省", "石家庄市", "长安区", T().children("130100")[0].lng,
                                         T().children("130100")[0].lat}));
    // Names resolve level by level: the city is still found at row 10, and only the missing
    // district falls back to row 0.
    RegionPickerModel stale(T(), {"河北省", "衡水市", "不存在", "0", "0"});
    EXPECT_EQ(stale.cityIndex(), 10);
    EXPECT_EQ(stale.districtIndex(), 0);
    EXPECT_EQ(RegionPickerModel(T(), {}).record(), defaultPlace());
}

TEST(RegionPicker, WheelMovesKeepOrResetRows) {
    RegionPickerModel m(T(), {"河北省", "衡水市", "饶阳县"});
    ASSERT_EQ(m.cityIndex(), 10);
    ASSERT_EQ(m.districtIndex(), 5);
    // The row numbers survive a province change when the new lists are long enough: city row 10
    // and district row 5 now point at 吕梁市 and 柳林县.
    auto r = m.setProvince(3);  // 山西省
    EXPECT_EQ(r[0], "山西省");
    EXPECT_EQ(r[1], "吕梁市");
    EXPECT_EQ(r[2], "柳林县");
    RegionPickerModel up(T(), {"河北省", "衡水市", "饶阳县"});
    // City row 10 does not exist here, so the city returns to 0, while district row 5 is judged
    // separately against the new city's list and stays.
    r = up.setProvince(0);  // 北京市
    EXPECT_EQ(up.cityIndex(), 0);
    EXPECT_EQ(r[1], "北京城区");
    EXPECT_EQ(up.districtIndex(), 5);
    EXPECT_EQ(r[2], "海淀区");
    RegionPickerModel b(T(), {"河北省", "保定市"});
    b.setDistrict(20);
    ASSERT_EQ(b.districtIndex(), 20);
    // The city lands on 朔州市, row 5 of its province, whose districts do not reach row 20, so the
    // district resets to 0.
    r = b.setProvince(3);
    EXPECT_EQ(r[1], "朔州市");
    EXPECT_EQ(b.districtIndex(), 0);
    EXPECT_EQ(r[2], "朔城区");
    RegionPickerModel w(T(), defaultPlace());
    EXPECT_EQ(w.setDistrict(1), (PlaceRecord{"北京市", "北京城区", "西城区", "116.3728918", "39.91873621"}));
    // A row outside the wheel changes nothing.
    EXPECT_EQ(w.setCity(5).at(2), "西城区");
}

// Columns come out in the fixed order province, city, district, whatever order or separators the
// text uses, and a level that is not named is left out. For the sizes, labels of 6, 7 and 11
// characters give 12.5, 9.5 and 8.5.
TEST(RegionPicker, ColumnsAndTextSizes) {
    EXPECT_EQ(RegionPickerModel(T(), {}, "district - province//city").columns(),
              (std::vector<std::string>{"province", "city", "district"}));
    EXPECT_EQ(RegionPickerModel(T(), {}, "province city").columns(), (std::vector<std::string>{"province", "city"}));
    EXPECT_EQ(RegionPickerModel::rowTextSize("自治区直辖县级行政区划"), 8.5);
    EXPECT_EQ(RegionPickerModel::rowTextSize("内蒙古自治区"), 12.5);
    EXPECT_EQ(RegionPickerModel::rowTextSize("广西壮族自治区"), 9.5);
}
