#pragma once
// The 神煞 that fall on the four positions of one palace, and the palace's movements (三动, 五动).
#include <string>
#include <vector>

#include "bazi/shensha.h"
#include "jinkoujue/palace.h"
#include "liuren/lesson.h"

namespace norvak::jkj {

// The seven tables, each a 神煞 name → value per branch (子 … 亥), stem (甲 … 癸) or decade index, in
// row order. They are read from the Da Liu Ren engine's tables by name (四丘 is the row that table names
// 三丘), so both methods always agree.
const bazi::ShenShaTable& JinKouJueYearBranchShaTable();  // 丧门 吊客 病符 马倒
const bazi::ShenShaTable& JinKouJueSeasonShaTable();      // 天喜 孤辰 丧车 天盗 天赦 四墓 四丘
const bazi::ShenShaTable& JinKouJueMonthShaTable();       // 生气 … 灭门 (12 rows)
const bazi::ShenShaTable& JinKouJueDayBranchShaTable();   // 劫煞 驿马 华盖 破碎 桃花 地煞 望门
const bazi::ShenShaTable& JinKouJueDayStemShaTable();     // 日德 日禄 文昌 五鬼
const bazi::ShenShaTable& JinKouJueYearStemShaTable();    // 死符 禄倒
const bazi::ShenShaTable& JinKouJueXunDingShaTable();     // 旬丁, by liuren::xunHeadIndexTable()

struct JinKouJueShenSha {
    std::vector<std::string> renSha;    // on the 人元 stem
    std::vector<std::string> guiSha;    // on the 贵神 branch
    std::vector<std::string> jiangSha;  // on the 将神 branch
    std::vector<std::string> diSha;     // on the 地分 branch
    std::vector<std::string> sanDong;   // 子孙动 兄弟动 父母动
    std::vector<std::string> wuDong;    // 妻动 官动 贼动 财动 鬼动
    friend bool operator==(const JinKouJueShenSha&, const JinKouJueShenSha&) = default;
};

// True when b is a phase number 1..5 and (a − b) mod 5 equals relation: 0 same phase, 1 b generates a,
// 4 a generates b, 3 a controls b, 2 b controls a.
bool phaseRelationHolds(int a, int b, int relation);

// kind 1: the 三动 texts, kind 2: the 五动 texts, in their fixed order; empty for another kind or a palace
// whose positions are not stems and branches.
std::vector<std::string> computeMovements(const JinKouJuePalace& palace, int kind);

// The 神煞 of the four positions of a palace and its movements. Reads the year stem [0], year branch [1],
// month branch [3], day stem [4], day branch [5] and the day's decade head [18] of the pillar list; the
// stem tables and 旬丁 only when castType is not 2 (干支). Fails when the list is too short or an item read
// is not what it should be, or the palace is not complete.
Result<JinKouJueShenSha> computeJinKouJueShenSha(const liuren::PillarList& baziList, int castType,
                                                 const JinKouJuePalace& palace);

}  // namespace norvak::jkj
