// The export file's text: golden files built from fixture cases of the three methods, and the rules that
// decide what a block holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cases_text/case_export.h"

using namespace norvak;
using norvak::cases::buildCaseExportText;
using norvak::cases::exportMethodOf;
using norvak::records::Json;

namespace {

// Binary mode keeps line ends as stored, so the golden comparison is byte for byte. A file that
// can't be opened reads as an empty string, which then shows up as a mismatch.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parsed once, on the first call from a test, and shared by the later ones.
const Json& fixtures() {
    static const Json j = Json::parse(readFile(std::string(CASES_TEXT_GOLDEN_DIR) + "/export_fixtures.json"));
    return j;
}

std::vector<records::CaseRecord> fixtureCases(const char* key, int dataType) {
    std::vector<records::CaseRecord> out;
    for (const auto& c : fixtures().at(key)) {
        records::CaseRecord r;
        // The id is taken before the push, so it equals the case's 1-based position in the fixture
        // array.
        r.caseId = std::int64_t(out.size()) + 1;
        r.dataType = dataType;
        r.wenShi = c.at("wenShi");
        r.duanYu = c.at("duanYu");
        r.caseInfo = c.at("caseInfo");
        out.push_back(r);
    }
    return out;
}

// `caseId` keeps its default, which the skipped entries below expect to be 0.
records::CaseRecord caseWith(int dataType, const std::string& caseInfo, const std::string& wenShi = "问") {
    records::CaseRecord r;
    r.dataType = dataType;
    r.wenShi = wenShi;
    r.caseInfo = Json::parse(caseInfo);
    return r;
}

// The defaults describe a 转盘, 寄坤宫 case at 2024-07-10 21:33 China Standard Time, so a test passes
// only what it varies. `guazhu1` is pasted in as raw JSON.
std::string qiMen(int juType, int selectJu, int panType = 1, int attachType = 0, const char* guazhu1 = "[]",
                  std::int64_t time = 1720618380000) {
    return R"({"id":0,"shi":"","time":)" + std::to_string(time) + R"(,"juType":)" + std::to_string(juType) +
           R"(,"dateStr":"","guazhu1":)" + guazhu1 + R"(,"guazhu2":[],"panType":)" + std::to_string(panType) +
           R"(,"selectJu":)" + std::to_string(selectJu) + R"(,"attachType":)" + std::to_string(attachType) + "}";
}

// The first line of the only block of a one-case export.
std::string firstBlockLine(int dataType, const std::string& caseInfo) {
    // A single exported case is numbered 1, and the header with user "u" holds no "1、", so that
    // mark finds the block's start.
    auto t = buildCaseExportText("u", *exportMethodOf(dataType), {caseWith(dataType, caseInfo)}, false);
    EXPECT_TRUE(t.skipped.empty()) << (t.skipped.empty() ? "" : t.skipped[0].reason);
    const std::string& text = t.text;
    const auto start = text.find("1、");
    // The line end is dropped but trailing spaces stay, so an expected line must keep the space
    // left by an empty last piece. Without a block the result is empty and the caller's comparison
    // fails.
    return start == std::string::npos ? std::string() : text.substr(start, text.find('\n', start) - start);
}

}  // namespace

TEST(CaseExportText, MatchesTheGoldenFiles) {
    struct Row {
        const char* key;
        int dataType;
        std::vector<std::size_t> skipped;  // 1-based positions of the fixture cases left out
    };
    const Row rows[] = {{"liuyao", 1, {3}}, {"liuren", 2, {}}, {"qimen", 4, {4}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const auto cases = fixtureCases(r.key, r.dataType);
        const auto out = buildCaseExportText(fixtures().at("userName").get<std::string>(), *exportMethodOf(r.dataType),
                                             cases, false);
        const std::string golden = std::string(CASES_TEXT_GOLDEN_DIR) + "/" + r.key + "_export.txt";
        // With the variable set, the golden file is rewritten first and the text check below then
        // compares the output with itself; only the skipped and exported checks still test
        // anything. The temporary stream closes at the end of this statement, before the file is
        // read back.
        if (std::getenv("NORVAK_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << out.text;
        EXPECT_EQ(out.text, readFile(golden));
        std::vector<std::size_t> skipped;
        for (const auto& s : out.skipped) skipped.push_back(s.position);
        EXPECT_EQ(skipped, r.skipped);
        EXPECT_EQ(out.exported, cases.size() - r.skipped.size());
        // `position` counts from 1 over the input list, hence the minus one.
        for (const auto& s : out.skipped) EXPECT_EQ(s.wenShi, cases[s.position - 1].wenShi);
    }
}

TEST(CaseExportText, HeaderOnlyWithoutCases) {
    EXPECT_EQ(buildCaseExportText("ali**@example.com", *exportMethodOf(4), {}, false).text,
              "ali**@example.com 用户数据:\n奇门案例:\n\n");
    // An empty user name still leaves the space that separates it from the fixed words.
    EXPECT_EQ(buildCaseExportText("", *exportMethodOf(1), {}, false).text, " 用户数据:\n六爻案例:\n\n");
    // Mei Hua (3) has a case card but no export method, so the lookup gives null and callers must
    // check before dereferencing.
    EXPECT_EQ(exportMethodOf(3), nullptr);
}

TEST(CaseExportText, QiMenJuAndSettings) {
    // 2024-07-10 21:33 lies in 小暑 on an 乙亥 day, the 下元 of the 甲戌 head: 阴遁5局 by 拆补.
    struct Row {
        std::string caseInfo;
        std::string line;
    };
    // The sign of `selectJu` picks the direction: -3 gives 阴遁3局 and 7 gives 阳遁7局. A chosen ju
    // replaces the method's own label with 选局奇门, except for 建宗, which has 建宗选局. An `attachType`
    // other than 0 or 1, and 建宗 with any value, leave the last piece empty after its space.
    const Row rows[] = {
        {qiMen(2, 0), "1、2024-07-10 21:33，阴遁5局 拆补奇门 转盘 寄坤宫"},
        {qiMen(2, -3, 2, 1), "1、2024-07-10 21:33，阴遁3局 选局奇门 飞盘 阳艮阴坤"},
        {qiMen(0, 7), "1、2024-07-10 21:33，阳遁7局 选局奇门 转盘 寄坤宫"},
        {qiMen(3, 2, 1, 3), "1、2024-07-10 21:33，阳遁2局 选局奇门 转盘 "},
        // 建宗 writes the ju its chart is drawn with: a 辰 hour of that day is 阳 there, though 拆补 says 阴.
        {qiMen(2, 0, 1, 0, "[]", 1720569900000), "1、2024-07-10 08:05，阴遁5局 拆补奇门 转盘 寄坤宫"},
        {qiMen(4, 0, 1, 0, "[]", 1720569900000), "1、2024-07-10 08:05，阳遁5局 建宗奇门 转盘 "},
        {qiMen(4, 6), "1、2024-07-10 21:33，阳遁6局 建宗选局 转盘 "},
    };
    for (const Row& r : rows) EXPECT_EQ(firstBlockLine(4, r.caseInfo), r.line) << r.caseInfo;
}

TEST(CaseExportText, BadCasesAreSkippedAndTheRestNumberedOn) {
    // The fourth entry holds readable Qi Men inputs under data type 2, so it is refused for its
    // type alone. In the fifth, 13 lies past the 1..12 branch numbers and refuses the whole case,
    // whereas a 0 there would only drop the 年命 piece.
    std::vector<records::CaseRecord> list{
        caseWith(4, qiMen(2, 0), "甲"),
        caseWith(4, qiMen(3, 0), "选局却无局"),         // a chosen-ju method without its ju
        caseWith(4, R"("not an object")", "参数是文本"),
        caseWith(2, qiMen(2, 0), "别的方法"),
        caseWith(4, qiMen(2, 0, 1, 0, "[1,1,13]"), "年命超出"),
        caseWith(4, qiMen(7, 0), "未知定局"),  // the 奇门 page refuses it: no block without a ju
        caseWith(4, qiMen(2, 0), "乙"),
    };
    const auto out = buildCaseExportText("u", *exportMethodOf(4), list, false);
    EXPECT_EQ(out.exported, 2u);
    // This has to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(out.skipped.size(), 5u);
    // The reason is compared with itself, so this line checks only position, id and question; the
    // next one asks that a reason is given.
    EXPECT_EQ(out.skipped[0], (cases::SkippedCase{2, 0, "选局却无局", out.skipped[0].reason}));
    EXPECT_FALSE(out.skipped[0].reason.empty());
    EXPECT_EQ(out.skipped[3].position, 5u);
    EXPECT_EQ(out.skipped[4], (cases::SkippedCase{6, 0, "未知定局", "定局无效"}));
    EXPECT_NE(out.text.find("1、2024-07-10 21:33，"), std::string::npos);
    EXPECT_NE(out.text.find("占问：甲\n"), std::string::npos);
    // Block numbers count written cases, not input positions: 乙 is seventh in the list but is
    // numbered 2.
    EXPECT_NE(out.text.find("2、2024-07-10 21:33，"), std::string::npos);
    EXPECT_NE(out.text.find("占问：乙\n"), std::string::npos);
    EXPECT_EQ(out.text.find("3、"), std::string::npos);
}

TEST(CaseExportText, FileName) {
    // The seconds are padded to two digits, and the time uses hyphens because Windows forbids
    // colons in file names.
    EXPECT_EQ(cases::exportFileName("奇门案例", {2024, 7, 10, 21, 33, 5}), "奇门案例-2024-07-10_21-33-05.txt");
}
