#pragma once
// The almanac tables in the form dayYiJi evaluates: gods and activity words are bit positions, so a day
// is a handful of mask operations over a table built once.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/ganzhi.h"

namespace norvak::cal::almanac {

// A set of at most 192 indexes.
struct Bits {
    static constexpr int kWords = 3;
    static constexpr int kCapacity = 64 * kWords;
    uint64_t w[kWords]{};
    void set(int i) { w[i >> 6] |= uint64_t{1} << (i & 63); }
    bool test(int i) const { return (w[i >> 6] >> (i & 63)) & 1; }
    bool any() const { return (w[0] | w[1] | w[2]) != 0; }
    int count() const { return std::popcount(w[0]) + std::popcount(w[1]) + std::popcount(w[2]); }
    Bits operator|(const Bits& o) const { return {{w[0] | o.w[0], w[1] | o.w[1], w[2] | o.w[2]}}; }
    Bits operator&(const Bits& o) const { return {{w[0] & o.w[0], w[1] & o.w[1], w[2] & o.w[2]}}; }
    Bits operator~() const { return {{~w[0], ~w[1], ~w[2]}}; }
    Bits& operator|=(const Bits& o) { return *this = *this | o; }
    Bits& operator&=(const Bits& o) { return *this = *this & o; }
    template <class F>
    void forEach(F&& f) const {  // ascending
        for (int k = 0; k < kWords; ++k)
            for (uint64_t v = w[k]; v; v &= v - 1) f(k * 64 + std::countr_zero(v));
    }
};

enum class Side { Ji, Xiong, Officer, Rule };             // 吉 凶 值 忌 (a rule of the day, not listed)
enum class Rank { De, En, Chang, Xiong, Zhi, Rule };  // 德 恩 常 凶 值 忌

struct God {
    std::string name;
    Side side = Side::Ji;
    Rank rank = Rank::Chang;
    Bits yi, ji;       // the words it favours and forbids
    uint16_t firmMonths = 0;     // month branches (bit per branch) in which its 忌 stand beside every
                                 // virtue and on every grade (犹忌)
    Bits lifters;                // gods that lift its 忌 when one stands on the day (解)
    uint16_t liftMonths = 0xFFF; // the month branches in which they lift it (解于)
    Bits kept;          // what it still forbids when lifted (留)
    Bits bars;          // words the day may not favour while it stands (不宜)
    Bits notJi;         // words a virtue keeps from the day's 忌 unless the day follows its 忌 (不忌)
    Bits needs;         // its 宜 hold only beside one of these (须); none: always
    // What it does to the other gods of its day (the rules that settle a day by its pillar):
    Bits voids;         // gods that count for nothing beside it (不论)
    Bits holds;         // gods whose 忌 stand in full beside it (不解)
    Bits defeats;       // gods no grade row may be met by beside it: they are 死败 again (死败)
    bool liftsAll = false;  // the 忌 left to the grade go (诸事不忌)
};

// How the words a day's gods both favour and forbid are settled.
enum class Effect {
    FollowYi,  // 从宜不从忌: the gradable 忌 go, all but the rule's own
    Cancel,    // 宜 and 忌 cancel: such a word is neither
    FollowJi,  // 从忌不从宜
    AllJi,     // 诸事皆忌
};

struct GradeRule {
    std::string grade;
    struct Condition {
        Bits gods;  // holds when one of these gods stands on the day
        bool negate = false;
    };
    std::vector<Condition> conditions;
    uint16_t months = 0xFFF;  // the month branches it holds in
    Bits virtues;             // the gods that count as the virtue; none: the row needs none
    Bits stay;                // forbidden all the same when the virtue stands (止忌)
    Effect withVirtue = Effect::FollowJi, without = Effect::FollowJi;
    bool holds(const Bits& present, int monthBranch) const {
        if (!((months >> monthBranch) & 1)) return false;
        for (const auto& c : conditions)
            if ((present & c.gods).any() == c.negate) return false;
        return true;
    }
};

struct Tables {
    std::vector<std::string> words;  // activities, in order
    int allJiWord = -1;              // 诸事不宜
    std::vector<God> gods;           // in table order
    int officerGod[12];              // officer index (建 = 0) → god index, -1 when missing
    // Gods fixed by month branch, 土王用事 and pillar: [monthBranch][earthKing][sexagenary index].
    std::array<std::array<std::array<Bits, 60>, 2>, 12> standing{};
    std::array<Bits, 24> beforeTerm{};                  // gods of the day before the term of that index
    std::array<Bits, 24> onTerm{};                      // gods of the day on which the term begins
    std::array<Bits, 24> inTerm{};                      // gods of the days from that term to the next
    std::array<std::array<Bits, 32>, 24> afterTerm{};   // gods of the day N days after the day of a term
    int latestAfterTerm = -1;                           // the largest N of afterTerm, -1 when none
    std::array<std::array<Bits, 31>, 13> lunar{};       // gods of a lunar month number and day
    Bits lastLunarDay;                                  // gods of the last day of a lunar month (晦)
    Bits fullMoonDay;                                   // gods of the day that holds the full moon (望)
    Bits quarterMoonDay;                                // gods of a day that holds a quarter moon (弦)
    // gods of a lunar day by the branch of its month's 初一 (朔): [branch of the 朔][lunar day]
    std::array<std::array<Bits, 31>, 12> byFirstDayBranch{};
    bool anyByFirstDayBranch = false;
    std::array<std::array<Bits, 60>, 10> byYearStem{};  // gods by the year stem (立春 year) and day pillar
    Bits settlers;                                      // gods with voids, holds, defeats or liftsAll
    std::vector<GradeRule> grades;
    std::vector<std::string> problems;
};

const Tables& tables();

}  // namespace norvak::cal::almanac
