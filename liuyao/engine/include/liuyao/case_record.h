#pragma once
// The inputs of one saved Liu Yao case (the case's "caseInfo", method code 1), as the cast step fills it
// and as a reopen reads it back. Its JSON form lives with the server records; this is the in-memory value.
#include <cstdint>
#include <string>
#include <vector>

namespace norvak::liuyao {

struct LiuYaoCaseRecord {
    std::int64_t id = 0;
    std::vector<int> dry;        // 干支 mode: [year branch, month branch, day stem, day branch, hour branch]
    std::string shi;
    std::int64_t time = 0;       // chart moment, ms since the Unix epoch
    int type = 0;                // 1 coins "模拟摇卦", 2 specified lines "指定起卦"
    int timet = 1;               // 1 by date, 2 by stems and branches
    std::vector<int> yaoarr;     // six line values, top line first, 1 yang
    std::vector<int> dyaoarr;    // six moving flags, top line first, 1 moving
    std::vector<int> guazhu1;    // [] or [gender 1 男 / 2 女, birth branch 1 子 … 12 亥]
    std::vector<int> guazhu2;

    friend bool operator==(const LiuYaoCaseRecord&, const LiuYaoCaseRecord&) = default;
};

}  // namespace norvak::liuyao
