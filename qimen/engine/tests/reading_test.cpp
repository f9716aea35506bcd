#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "qimen/reading.h"

using namespace norvak::qimen;

namespace {

// Characters, not bytes: the forms count Chinese characters and full-width punctuation alike.
std::u32string utf32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::size_t length(const std::string& s) { return utf32(s).size(); }

std::vector<std::string> chars(const char* text) {
    std::vector<std::string> out;
    std::string s = text;
    for (std::size_t i = 0; i < s.size(); i += 3) out.push_back(s.substr(i, 3));
    return out;
}

std::vector<std::string> keysOf(const char* table) {
    std::vector<std::string> keys;
    for (const auto& [k, e] : *qiMenReadingDictionary().table(table)) keys.push_back(k);
    return keys;
}

}  // namespace

TEST(QiMenReading, DataFileIsClean) { EXPECT_TRUE(qiMenReadingDictionary().loadErrors().empty()); }

TEST(QiMenReading, KeysInStoredOrder) {
    const auto stems = chars("乙丙丁戊己庚辛壬癸");
    const auto doors = chars("休生伤杜景死惊开");
    std::vector<std::string> pattern, doorOverDoor, doorOverGan;
    for (const auto& a : stems)
        for (const auto& b : stems) pattern.push_back(a + b);
    for (int i = 0; i < 8; ++i)
        for (int n = 0; n < 8; ++n) doorOverDoor.push_back(doors[i] + doors[(i + n) % 8]);
    for (const auto& d : doors)
        for (const auto& s : chars("戊乙丙丁己庚辛壬癸")) doorOverGan.push_back(d + s);
    EXPECT_EQ(keysOf("patternMap"), pattern);
    EXPECT_EQ(keysOf("doorOverDoorMap"), doorOverDoor);
    EXPECT_EQ(keysOf("doorOverGanMap"), doorOverGan);
    EXPECT_EQ(keysOf("ganMap"), chars("甲乙丙丁戊己庚辛壬癸"));
    EXPECT_EQ(keysOf("doorMap"), (std::vector<std::string>{"开门", "休门", "生门", "伤门", "杜门", "景门", "死门",
                                                           "惊门", "中门", "　"}));
    EXPECT_EQ(keysOf("starMap"), (std::vector<std::string>{"天蓬", "天芮", "天冲", "天辅", "天禽", "天心", "天柱",
                                                           "天任", "天英"}));
    EXPECT_EQ(keysOf("deityMap"), (std::vector<std::string>{"值符", "螣蛇", "太阴", "六合", "白虎", "玄武", "九地",
                                                            "九天", "朱雀", "勾陈", "太常"}));
}

TEST(QiMenReading, EveryEntryHasItsForm) {
    const auto& dict = qiMenReadingDictionary();
    // 「four」，four，four，four。 — 22 characters.
    const std::u32string open = U"「", close = U"」", comma = U"，", stop = U"。";
    for (const auto& [key, e] : *dict.table("patternMap")) {
        auto c = utf32(e.content);
        EXPECT_EQ(e.name, key.substr(0, 3) + "加" + key.substr(3)) << key;
        ASSERT_EQ(c.size(), 22u) << key << " " << e.content;
        EXPECT_EQ(c.substr(0, 1), open) << key;
        EXPECT_EQ(c.substr(5, 1), close) << key;
        for (int at : {6, 11, 16}) EXPECT_EQ(c.substr(at, 1), comma) << key;
        EXPECT_EQ(c.substr(21, 1), stop) << key;
        for (int at : {1, 2, 3, 4, 7, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19, 20})
            EXPECT_TRUE(c[at] >= 0x4E00 && c[at] <= 0x9FFF) << key << " at " << at;
    }
    auto sentence = [&](const char* table, std::size_t lo, std::size_t hi, const char* nameJoin) {
        for (const auto& [key, e] : *dict.table(table)) {
            EXPECT_EQ(e.name, key.substr(0, 3) + nameJoin + key.substr(3)) << key;
            std::size_t n = length(e.content);
            EXPECT_GE(n, lo) << key << " " << e.content;
            EXPECT_LE(n, hi) << key << " " << e.content;
            EXPECT_EQ(e.content.substr(e.content.size() - 3), "。") << key;
            EXPECT_EQ(e.content.find("。"), e.content.size() - 3) << key << ": one sentence";
        }
    };
    sentence("doorOverDoorMap", 6, 23, "加");
    sentence("doorOverGanMap", 5, 15, "加");
    int withZhu = 0;
    for (const auto& [key, e] : *dict.table("doorOverDoorMap")) withZhu += e.content.rfind("主", 0) == 0;
    EXPECT_GT(withZhu, 32);

    auto text = [&](const char* table, std::size_t lo, std::size_t hi, auto nameOf) {
        for (const auto& [key, e] : *dict.table(table)) {
            if (key == "中门" || key == "　") {
                EXPECT_TRUE(e.name.empty()) << key;
                EXPECT_TRUE(e.content.empty()) << key;
                continue;
            }
            EXPECT_EQ(e.name, nameOf(key)) << key;
            std::size_t n = length(e.content);
            EXPECT_GE(n, lo) << key;
            EXPECT_LE(n, hi) << key;
        }
    };
    auto same = [](const std::string& k) { return k; };
    text("ganMap", 96, 139, same);
    text("doorMap", 65, 115, same);
    text("starMap", 81, 115, [](const std::string& k) { return k + "星"; });
    text("deityMap", 56, 129, same);
    for (const auto& [key, e] : *dict.table("ganMap")) {
        EXPECT_EQ(e.content.rfind(key + "为", 0), 0u) << key;
        for (const char* part : {"于人体为", "于人性为", "其形为“", "常代表"})
            EXPECT_NE(e.content.find(part), std::string::npos) << key << part;
    }
    for (const auto& [key, e] : *dict.table("doorMap")) {
        if (e.name.empty()) continue;
        EXPECT_EQ(e.content.rfind("位居", 0), 0u) << key;
    }
    for (const auto& [key, e] : *dict.table("starMap")) EXPECT_EQ(e.content.rfind("又名", 0), 0u) << key;
    for (const auto& [key, e] : *dict.table("deityMap")) EXPECT_EQ(e.content.rfind("居", 0), 0u) << key;
}

TEST(QiMenReading, GivenTexts) {
    const auto& d = qiMenReadingDictionary();
    struct Row { const char* table; const char* key; const char* name; const char* content; };
    const Row rows[] = {
        {"patternMap", "乙乙", "乙加乙", "「日奇伏吟」，宜静宜守，不利谒贵，不利求名。"},
        {"patternMap", "戊丙", "戊加丙", "「青龙返首」，大吉大利，墓迫击刑，吉事成凶。"},
        {"patternMap", "丙戊", "丙加戊", "「飞鸟跌穴」，谋为洞彻，迫墓击刑，减吉至凶。"},
        {"patternMap", "庚庚", "庚加庚", "「太白同宫」，官灾横祸，兄弟不和，变动争财。"},
        {"doorOverDoorMap", "休开", "休加开", "主开张店铺及见贵、求财等喜事，大吉。"},
        {"doorOverDoorMap", "死死", "死加死", "主官事稽留，印信无气，凶。"},
        {"doorOverGanMap", "开戊", "开加戊", "财名俱得。"},
        {"doorOverGanMap", "死庚", "死加庚", "主女人生产，母子俱凶。"},
        {"doorOverGanMap", "休壬", "休加壬", "阴人词讼牵连。"},
        {"doorOverGanMap", "休癸", "休加癸", "阴人词讼牵连。"},
        {"ganMap", "甲", "甲",
         "甲为阳木，雷、大树、首领、树林、木头、栋梁、电杆、高楼、神位、公门；于人体为头、头面、头发、眉、臂、肢体、肝胆、"
         "经脉、神经；于人性为宽仁、磊落、卓立、高贵；其形为“直”；常代表主帅、一把手、神位；"},
        {"doorMap", "开门", "开门",
         "位居西北乾宫，五行属金，为大吉之门，可代表开始、最初、原始、开创、创始人、开业、领导、法官、飞机、门面、办公室、"
         "官运、公开等信息。"},
        {"starMap", "天蓬", "天蓬星",
         "又名贪狼星,居坎宫，为一白，五行属水，为大凶之星。主要代表黑社会；杀人犯，重大抢劫、盗窃、犯罪之人，重大贪污犯；"
         "贪图酒色之人；大眼睛之人；高智商犯罪人员；流动性强，阴险狡诈之人等。"},
        {"deityMap", "太阴", "太阴",
         "居西方，西方之阴金。其神好隐匿，暧昧，具护佑之功。利密谋策划，藏身。性格内向，喜暗中行事。多与女人阴私之事有关。"},
    };
    for (const Row& r : rows) {
        const QiMenReadingEntry* e = d.find(r.table, r.key);
        ASSERT_NE(e, nullptr) << r.table << r.key;
        EXPECT_EQ(e->name, r.name);
        EXPECT_EQ(e->content, r.content);
    }
    EXPECT_EQ(d.find("patternMap", "甲甲"), nullptr);
    EXPECT_EQ(d.find("nope", "乙乙"), nullptr);
}

TEST(QiMenReading, PalaceTablesAndExplanation) {
    const char* names[] = {"坎一宫", "坤二宫", "震三宫", "巽四宫", "中五宫", "乾六宫", "兑七宫", "艮八宫", "离九宫"};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(QiMenReadingDictionary::palaceName(p), names[p - 1]);
    EXPECT_EQ(QiMenReadingDictionary::homeDoor(5), "");
    EXPECT_EQ(QiMenReadingDictionary::homeDoor(8), "生");

    QiMenPalace p;
    p.luoshu = 1;
    p.roofGan = "丙";
    p.earthGan = "戊";
    p.roofDoor = "开门";
    p.roofStar = "天心";
    p.roofDeity = "九天";
    auto x = buildQiMenPalaceExplanation(false, p);
    EXPECT_EQ(x.palaceName, "坎一宫");
    EXPECT_EQ(x.homeDoor, "休");
    EXPECT_EQ(x.heavenStemEntry.name, "丙");
    EXPECT_EQ(x.earthStemEntry.name, "戊");
    EXPECT_EQ(x.patternEntry.name, "丙加戊");
    EXPECT_EQ(x.patternEntry.content.substr(0, 18), "「飞鸟跌穴」");
    EXPECT_EQ(x.doorOverDoorEntry.name, "开加休");
    EXPECT_EQ(x.doorOverStemEntry.name, "开加丙");
    EXPECT_EQ(x.doorEntry.name, "开门");
    EXPECT_EQ(x.starEntry.name, "天心星");
    EXPECT_EQ(x.deityEntry.name, "九天");

    p.roofDoor = "休门";
    EXPECT_EQ(buildQiMenPalaceExplanation(true, p).doorOverDoorEntry.name, "休加休");

    // Flying centre with "　": no door rows, the rest shown.
    QiMenPalace c = p;
    c.luoshu = 5;
    c.roofDoor = "　";
    x = buildQiMenPalaceExplanation(true, c);
    EXPECT_EQ(x.palaceName, "中五宫");
    EXPECT_TRUE(x.doorOverDoorEntry.name.empty());
    EXPECT_TRUE(x.doorOverStemEntry.name.empty());
    EXPECT_TRUE(x.doorEntry.name.empty());
    EXPECT_EQ(x.patternEntry.name, "丙加戊");
    EXPECT_EQ(x.starEntry.name, "天心星");
    // A centre holding a real door: door over stem and door, no door over home door.
    c.roofDoor = "杜门";
    x = buildQiMenPalaceExplanation(true, c);
    EXPECT_TRUE(x.doorOverDoorEntry.name.empty());
    EXPECT_EQ(x.doorOverStemEntry.name, "杜加丙");
    EXPECT_EQ(x.doorEntry.name, "杜门");
    // 中门 in an outer palace: no door rows.
    QiMenPalace z = p;
    z.roofDoor = "中门";
    x = buildQiMenPalaceExplanation(true, z);
    EXPECT_TRUE(x.doorEntry.name.empty());
    EXPECT_TRUE(x.doorOverDoorEntry.name.empty());
    // Rotating centre: only the title.
    x = buildQiMenPalaceExplanation(false, c);
    EXPECT_EQ(x.palaceName, "中五宫");
    EXPECT_TRUE(x.heavenStemEntry.name.empty());
    EXPECT_TRUE(x.starEntry.name.empty());
}
