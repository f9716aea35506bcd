// The lines of a case card over every method, from stored inputs.
#include <gtest/gtest.h>

#include "cases_text/case_card.h"

using namespace norvak;
using norvak::cases::buildCaseCard;
using norvak::cases::CaseCard;
using norvak::records::Json;

namespace {

constexpr std::int64_t k20240710_2133 = 1720618380000;  // 2024-07-10 21:33 China Standard Time

// A null `caseInfo` leaves the record's field as it is default-constructed, which is how rows for
// a case without stored inputs are made. Any other text is parsed as JSON, so a quoted string
// gives a string value and not an object.
records::CaseRecord caseOf(int dataType, const char* caseInfo, std::string wenShi = "", std::string duanYu = "") {
    records::CaseRecord r;
    r.caseId = 1;
    r.dataType = dataType;
    r.wenShi = std::move(wenShi);
    r.duanYu = std::move(duanYu);
    if (caseInfo) r.caseInfo = Json::parse(caseInfo);
    return r;
}

// All lines yang, the bottom line moving: 乾为天 changing to 天风姤.
std::string liuYao(int timet, const char* dry, std::int64_t time = 0) {
    // Both line arrays run from the top line down: the single 1 at the end of `dyaoarr` is the
    // bottom line, which turns 乾 below into 巽. `dry` is pasted in as raw JSON, so "[]" means no
    // given pillars.
    return R"({"id":0,"dry":)" + std::string(dry) + R"(,"shi":"","time":)" + std::to_string(time) +
           R"(,"type":1,"timet":)" + std::to_string(timet) +
           R"(,"yaoarr":[1,1,1,1,1,1],"dyaoarr":[0,0,0,0,0,1],"guazhu1":[],"guazhu2":[]})";
}
std::string liuRen(int type, const char* dry = "[]") {
    // The time is written for every type, so the rows for types 2 and 5 also prove that it is not
    // shown where the type doesn't call for it.
    return R"({"id":0,"sc":0,"yj":5,"dry":)" + std::string(dry) + R"(,"shi":"","time":)" + std::to_string(k20240710_2133) +
           R"(,"type":)" + std::to_string(type) + R"(,"paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[]})";
}
std::string meiHua(int type, const char* sg, const char* xg, int dy, const char* dyl = "[]") {
    // The trigrams and the time are stored as quoted text here, while `dy` and `type` are numbers.
    // That is why a row can pass "x" as a trigram and still be valid JSON.
    return R"({"dy":)" + std::to_string(dy) + R"(,"sg":")" + sg + R"(","xg":")" + xg + R"(","dyl":)" + dyl +
           R"(,"time":")" + std::to_string(k20240710_2133) + R"(","type":)" + std::to_string(type) + "}";
}
// There is no `attachType` key, so the row built from this also checks that a Qi Men case without
// one stays readable.
const std::string kQiMen = R"({"id":0,"shi":"","time":)" + std::to_string(k20240710_2133) +
                           R"(,"juType":2,"dateStr":"","guazhu1":[],"guazhu2":[],"panType":1,"selectJu":0})";

}  // namespace

// Notes and methods without a drawn summary show the question and answer as they stand and don't
// need usable inputs. Liu Yao, Da Liu Ren and Qi Men put the moment first and "占问：" before the
// question; Mei Hua leaves the question bare and adds the answer as a third text.
TEST(CaseCard, LinesByMethod) {
    struct Row {
        const char* name;
        records::CaseRecord record;
        CaseCard card;
    };
    // An unknown kind only loses its moment or label: Liu Yao keeps the leading space, and Da Liu
    // Ren has an empty summary yet still counts as readable.
    const Row rows[] = {
        {"note", caseOf(0, nullptr, "今日", ""), {"今日", "", "", true}},
        {"Ba Zi", caseOf(5, R"({"x":1})", "问婚", "宜缓"), {"问婚", "宜缓", "", true}},
        {"Jin Kou Jue", caseOf(6, R"({"x":1})", "问事", ""), {"问事", "", "", true}},
        {"an unknown code", caseOf(9, nullptr, "题", "文"), {"题", "文", "", true}},
        {"Liu Yao by date at epoch 0", caseOf(1, liuYao(1, "[]").c_str()),
         {"1970-01-01 08:00 乾为天之天风姤", "", "", true}},
        {"Liu Yao by given pillars", caseOf(1, liuYao(2, "[0,2,0,0,6]").c_str(), "问"),
         {"子年 寅月 甲子日 午时 乾为天之天风姤", "占问：问", "", true}},
        {"Liu Yao of another kind", caseOf(1, liuYao(3, "[]").c_str()), {" 乾为天之天风姤", "", "", true}},
        {"Da Liu Ren 活时", caseOf(2, liuRen(3).c_str(), "行人"), {"2024-07-10 21:33", "占问：行人", "", true}},
        {"Da Liu Ren given pillars", caseOf(2, liuRen(2, "[11,0,9,11,1]").c_str()), {"亥年 子月 癸亥日 丑时", "", "", true}},
        {"Da Liu Ren of another kind", caseOf(2, liuRen(5).c_str()), {"", "", "", true}},
        // 2024-07-10 is 六月初五 of a 辰 year, 21:33 the 亥 hour: 5+6+5 → 坤, +12 → 震, line 4 moves.
        {"Mei Hua by time", caseOf(3, meiHua(1, "1", "1", 1).c_str(), "问", "断"),
         {"时间排盘 地雷复之震为雷", "问", "断", true}},
        {"Mei Hua of type 6", caseOf(3, meiHua(6, "0", "0", 0).c_str()), {" 乾为天之天风姤", "", "", true}},
        {"Mei Hua self-chosen, top line marked", caseOf(3, meiHua(4, "1", "8", 0, "[1,0,0,0,0,0]").c_str()),
         {"自选排盘 天地否之泽地萃", "", "", true}},
        {"Mei Hua reported numbers", caseOf(3, meiHua(3, "6", "2", 3).c_str(), "", "应期"),
         {"报数排盘 水泽节之水天需", "", "应期", true}},
        {"Qi Men", caseOf(4, kQiMen.c_str(), "财运"), {"2024-07-10 21:33", "占问：财运", "", true}},
    };
    for (const Row& r : rows) EXPECT_EQ(buildCaseCard(r.record), r.card) << r.name;
}

TEST(CaseCard, DamagedInputsGiveAPlaceholderRow) {
    struct Row {
        const char* name;
        records::CaseRecord record;
    };
    // The Mei Hua rows use types 2 and 3 because type 1 works from the time and ignores the stored
    // trigrams: above, 1, 1 and 1 still gave 地雷复.
    const Row rows[] = {
        {"Liu Yao inputs as a text", caseOf(1, R"("{\"id\":0}")", "问")},
        {"Liu Yao without its lines", caseOf(1, R"({"id":0,"dry":[],"shi":"","time":0,"type":1,"timet":1})", "问")},
        {"Da Liu Ren given pillars missing", caseOf(2, liuRen(2).c_str(), "问")},
        {"Da Liu Ren pillar out of its table", caseOf(2, liuRen(2, "[0,2,0,0,12]").c_str(), "问")},
        {"Mei Hua upper trigram 9", caseOf(3, meiHua(3, "9", "1", 1).c_str(), "问")},
        {"Mei Hua moving line 7", caseOf(3, meiHua(3, "1", "1", 7).c_str(), "问")},
        {"Mei Hua trigram not a number", caseOf(3, meiHua(2, "x", "1", 1).c_str(), "问")},
        {"Qi Men without inputs", caseOf(4, nullptr, "问")},
    };
    for (const Row& r : rows) {
        const CaseCard card = buildCaseCard(r.record);
        EXPECT_FALSE(card.readable) << r.name;
        EXPECT_EQ(card.summary, std::string(cases::methodWord(r.record.dataType)) + "案例（排盘参数无法读取）") << r.name;
    }
    // The question still shows, in the method's own form.
    EXPECT_EQ(buildCaseCard(rows[0].record).second, "占问：问");
    // Row 4 is a Mei Hua case, whose question carries no "占问：". Both checks pick rows by index, so
    // a row inserted before them changes what they test.
    EXPECT_EQ(buildCaseCard(rows[4].record).second, "问");
}

TEST(CaseCard, GivenPillarsText) {
    EXPECT_EQ(cases::givenPillarsText({0, 2, 0, 0, 6}), "子年 寅月 甲子日 午时");
    // Each position has its own table: 10 would be a valid branch, but the third entry is the day
    // stem, which ends at 9.
    EXPECT_EQ(cases::givenPillarsText({0, 2, 10, 0, 6}), std::nullopt);
    // The order is year branch, month branch, day stem, day branch, hour branch, and all five are
    // required.
    EXPECT_EQ(cases::givenPillarsText({0, 2, 0, 0}), std::nullopt);
    EXPECT_EQ(cases::givenPillarsText({-1, 2, 0, 0, 6}), std::nullopt);
}
