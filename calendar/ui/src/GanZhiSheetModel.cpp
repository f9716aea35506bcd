/*
 * Holds the row lists and the selected row of each wheel for the different kinds of sheet, without
 * touching the user interface. The constructor turns start values into wheel rows, turn() applies
 * a user's move, and result() translates rows back into the numbers the start values used. In
 * three kinds a branch wheel depends on a stem wheel, because a stem pairs just with branches of
 * its own parity. That list is rebuilt whenever the stem turns, so its row number alone does not
 * identify a branch.
 */
#include "calendarui/GanZhiSheetModel.h"

#include <algorithm>

#include "calendar/ganzhi.h"

namespace norvak::cal {

namespace {

std::vector<std::string> withSuffix(const char* suffix) {
    std::vector<std::string> out;
    for (auto b : earthlyBranches()) out.push_back(std::string(b) + suffix);
    return out;
}

std::vector<std::string> stems() {
    std::vector<std::string> out;
    for (auto s : heavenlyStems()) out.emplace_back(s);
    return out;
}

// Text that is not in the list gives row 0, so the answer is a usable row as long as the list is
// not empty.
int positionIn(const std::vector<std::string>& list, const std::string& text) {
    auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? 0 : int(it - list.begin());
}

// 甲 丙 戊 庚 壬 select the yang branches; any other text (the yin stems, the placeholder "干") the yin.
bool isYangStemText(const std::string& s) {
    auto i = stemIndex(s);
    return i && *i % 2 == 0;
}

int branchOfText(const std::string& text) { return branchIndex(text).value_or(0); }

}  // namespace

// Row 0 is 1901 and row 199 is 2100. The year 4 starts the sixty-step cycle, hence y - 4: for
// 1984, 1980 leaves 0 both modulo 10 and modulo 12, which gives 甲子.
const std::vector<std::string>& birthYearRows() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> r;
        for (int y = 1901; y <= 2100; ++y)
            r.push_back(std::to_string(y) + "-" + pillarText(Pillar{mod(y - 4, 10), mod(y - 4, 12)}));
        return r;
    }();
    return rows;
}

const std::vector<std::string>& juRows() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> r{"默认"};
        for (int i = 1; i <= 9; ++i) r.push_back("阳遁" + std::to_string(i) + "局");
        for (int i = 1; i <= 9; ++i) r.push_back("阴遁" + std::to_string(i) + "局");
        return r;
    }();
    return rows;
}

// Follows the layout of juRows(): rows 1 to 9 become 1 to 9, rows 10 to 18 become -1 to -9, and
// the default row or a row out of range becomes 0. Row 12, 阴遁3局, gives -(12 - 9) = -3.
int juOfRow(int row) {
    if (row <= 0 || row > 18) return 0;
    return row <= 9 ? row : -(row - 9);
}

// Lists the six branches at even indexes (子 寅 辰 午 申 戌) for a yang stem, otherwise the six at odd
// indexes. With the placeholder in front, each branch moves down one row.
std::vector<std::string> GanZhiSheetModel::parityBranches(const std::string& stemText, bool placeholder) const {
    std::vector<std::string> out;
    if (placeholder) out.emplace_back("支");
    int first = isYangStemText(stemText) ? 0 : 1;
    for (int b = first; b < 12; b += 2) out.emplace_back(earthlyBranches()[size_t(b)]);
    return out;
}

// A row out of range falls back to 0 rather than to the nearest end, unlike in turn(). It reads
// rows_, so the wheel's list must be filled first.
int GanZhiSheetModel::clampRow(int wheel, int row) const {
    int n = int(rows_[size_t(wheel)].size());
    return (row < 0 || row >= n) ? 0 : row;
}

GanZhiSheetModel::GanZhiSheetModel(GanZhiSheetKind kind, std::vector<int> start) : kind_(kind) {
    // Start values missing from a short vector count as 0.
    auto v = [&](size_t i) { return i < start.size() ? start[i] : 0; };
    const std::vector<std::string> gender3{"性别", "男命", "女命"};
    switch (kind) {
    case GanZhiSheetKind::StemBranch: {
        rows_ = {stems(), {}};
        index_ = {0, 0};
        index_[0] = clampRow(0, v(0));
        // The stem row has to be settled before this list can be built. The start branch is then
        // looked up by its text: with 甲, branch 2 (寅) lands on row 1, while branch 1 (丑) is not in
        // the list and falls back to row 0.
        rows_[1] = parityBranches(rows_[0][size_t(index_[0])], false);
        int b = v(1);
        index_[1] = (b >= 0 && b < 12) ? positionIn(rows_[1], std::string(earthlyBranches()[size_t(b)])) : 0;
        break;
    }
    case GanZhiSheetKind::BirthYear:
        rows_ = {{"男命", "女命"}, birthYearRows()};
        index_ = {0, 0};
        index_ = {clampRow(0, v(0)), clampRow(1, v(1))};
        break;
    case GanZhiSheetKind::Ju:
        rows_ = {juRows()};
        index_ = {0};
        index_[0] = clampRow(0, v(0));
        break;
    case GanZhiSheetKind::Branch: {
        std::vector<std::string> b;
        for (auto x : earthlyBranches()) b.emplace_back(x);
        rows_ = {b};
        index_ = {0};
        index_[0] = clampRow(0, v(0));
        break;
    }
    case GanZhiSheetKind::FivePillar: {
        rows_ = {withSuffix("年"), withSuffix("月"), stems(), {}, withSuffix("时")};
        index_ = {0, 0, 0, 0, 0};
        index_[0] = clampRow(0, v(0));
        index_[1] = clampRow(1, v(1));
        index_[2] = clampRow(2, v(2));
        rows_[3] = parityBranches(rows_[2][size_t(index_[2])], false);
        int b = v(3);
        index_[3] = (b >= 0 && b < 12) ? positionIn(rows_[3], std::string(earthlyBranches()[size_t(b)])) : 0;
        index_[4] = clampRow(4, v(4));
        break;
    }
    case GanZhiSheetKind::NianMing: {
        std::vector<std::string> stemRows{"干"};
        for (auto& s : stems()) stemRows.push_back(s);
        rows_ = {gender3, stemRows, {}};
        index_ = {0, 0, 0};
        // Start values arrive as stem, branch, gender but the wheels stand as gender, stem,
        // branch, hence the crossed indexes.
        index_[0] = clampRow(0, v(2));
        index_[1] = clampRow(1, v(0));
        rows_[2] = parityBranches(rows_[1][size_t(index_[1])], true);
        int b = v(1);
        // Here the branch counts from 1, and 0 or a value out of range selects the placeholder 支.
        std::string text = (b >= 1 && b <= 12) ? std::string(earthlyBranches()[size_t(b - 1)]) : "支";
        index_[2] = positionIn(rows_[2], text);
        break;
    }
    case GanZhiSheetKind::BenMing: {
        std::vector<std::string> ben{"本命"};
        for (auto& b : withSuffix("岁")) ben.push_back(b);
        rows_ = {gender3, ben};
        index_ = {0, 0};
        index_ = {clampRow(0, v(0)), clampRow(1, v(1))};
        break;
    }
    }
}

void GanZhiSheetModel::turn(int wheel, int row) {
    if (wheel < 0 || wheel >= wheelCount()) return;
    row = std::clamp(row, 0, int(rows_[size_t(wheel)].size()) - 1);
    index_[size_t(wheel)] = row;
    if (kind_ == GanZhiSheetKind::StemBranch && wheel == 0) {
        rows_[1] = parityBranches(rows_[0][size_t(row)], false);
        // A new stem sends the branch back to its first row here. The two kinds below keep the
        // row, which stays valid because both parity lists have the same length; with row 1 kept,
        // 寅 under 甲 becomes 卯 under 乙.
        index_[1] = 0;
    } else if (kind_ == GanZhiSheetKind::FivePillar && wheel == 2) {
        rows_[3] = parityBranches(rows_[2][size_t(row)], false);  // the day-branch row is kept
    } else if (kind_ == GanZhiSheetKind::NianMing && wheel == 1) {
        rows_[2] = parityBranches(rows_[1][size_t(row)], true);  // the branch row is kept
    }
}

// Parity-filtered wheels are translated through their shown text, since the row depends on the
// stem: for 乙 with branch row 2, the text is 巳 and the result {1, 5}. The remaining kinds return
// their rows unchanged.
std::vector<int> GanZhiSheetModel::result() const {
    auto shown = [&](int wheel) { return rows_[size_t(wheel)][size_t(index_[size_t(wheel)])]; };
    switch (kind_) {
    case GanZhiSheetKind::StemBranch: return {index_[0], branchOfText(shown(1))};
    case GanZhiSheetKind::FivePillar:
        return {index_[0], index_[1], index_[2], branchOfText(shown(3)), index_[4]};
    case GanZhiSheetKind::NianMing: {
        auto b = branchIndex(shown(2));
        // Mirrors the constructor's order and its count from 1: 寅 has index 2 and gives 3, while
        // the placeholder is no branch and gives 0.
        return {index_[1], b ? *b + 1 : 0, index_[0]};
    }
    default: return index_;
    }
}

}  // namespace norvak::cal
