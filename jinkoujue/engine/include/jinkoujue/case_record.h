#pragma once
// The inputs of a saved Jin Kou Jue case (method code 6), from which the chart is recomputed on reopen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jinkoujue/palace.h"

namespace norvak::jkj {

inline constexpr int kJinKouJueMethodCode = 6;

struct JinKouJueCaseRecord {
    int id = 0;                      // always 0; the case's own id is the server's "caseId"
    int df = 0;                      // 地分 branch index
    int gr = 1;                      // constant
    int th = 2;                      // constant
    int sc = 0;                      // branch index of the reported number (报数)
    int yj = 0;                      // month general, branch index
    std::vector<int> dry;            // the given stem and branch indexes of a 干支 cast (8 or 5), else empty
    std::string shi;                 // always empty
    std::int64_t time = 1720615980000;  // cast moment, epoch milliseconds
    int type = 1;                    // 1 时间, 2 干支, 3 报数
    int guiren = 1;                  // noble rule (helpmanType)
    int paiban = 3;
    int shehai = 2;
    std::vector<int> guazhu1;        // [gender, birthBranch] or [gender, birthStem, birthBranch], or empty
    std::vector<int> guazhu2;
    int guirenfun = 3;               // 贵人 choice (helpmanMode): 3 automatic, 1 昼贵, 2 夜贵
    // The 天后 rule the chart was cast with, in the numbers of the "isJkjthValue" setting: 0 天后 亥
    // (玄武 子), 1 天后 子 (玄武 亥). "th" cannot say it: every record ever written holds the same 2 there.
    // Records written before the rule was kept have no such key and read as unset: they follow the
    // setting, as they always did.
    std::optional<int> tianhou;

    // The sixteen keys in their fixed order, then "tianhou" when it is set.
    nlohmann::ordered_json toJson() const;
    // Reads a stored record. Every key but "tianhou" is required and every check passes before anything is
    // taken: ints where ints belong, "shi" a text, the moment inside the calendar's range, "type" 1..3, "sc"
    // and "yj" branch indexes, "shehai" 1 or 2; "dry" empty, eight indexes of four real pillars or five
    // [year branch, month branch, day stem, day branch, hour branch] with a real day pillar, and not empty
    // for a 干支 cast; a querent list of two or three entries holds real stem and branch indexes;
    // "tianhou", unless absent (or null, as every reader here takes it), 0 or 1. Values the chart handles
    // whatever they are ("df", "guiren", "guirenfun", the gender, a querent list of another length) are
    // carried as stored, so that every record a computation writes reads back. A record that fails a
    // check is refused whole, with the reason.
    static Result<JinKouJueCaseRecord> fromJson(const nlohmann::ordered_json& json);

    friend bool operator==(const JinKouJueCaseRecord&, const JinKouJueCaseRecord&) = default;
};

// The record a page holds before its first computation.
JinKouJueCaseRecord defaultJinKouJueCaseRecord();

}  // namespace norvak::jkj
