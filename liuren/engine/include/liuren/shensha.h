#pragma once
// 神煞 tables by year, day and month, the decade tables shared with Jin Kou Jue, the 神煞 summary text
// that the copy texts print, and the 神煞 categories.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "liuren/lesson.h"

namespace norvak::liuren {

// A constant map from a 神煞 name to its row, kept in a fixed row order. A row begins with the value for
// each governing branch (子 … 亥) or stem (甲 … 癸); a note may follow, which readers never read.
class ShenShaTable {
public:
    struct Row {
        std::string_view name;
        std::vector<std::string_view> texts;
    };

    ShenShaTable(std::initializer_list<Row> rows);

    const std::vector<Row>& rows() const { return rows_; }
    // nullptr for a name that is not a row.
    const Row* row(std::string_view name) const;
    // The text at a position of a row; nullopt for an unknown name or a position outside the row.
    std::optional<std::string_view> at(std::string_view name, int position) const;

private:
    std::vector<Row> rows_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// By year branch (15 rows), year stem (5), day stem (14), day branch (10).
const ShenShaTable& YearBranchShenshaTable();
const ShenShaTable& YearStemShenshaTable();
const ShenShaTable& DayStemShenshaTable();
const ShenShaTable& DayBranchShenshaTable();
// By month branch: values that follow each month (57 rows), values that hold for a season (24 rows).
const ShenShaTable& MonthShenshaTable();
const ShenShaTable& SeasonShenshaTable();

// Decade heads to the decade index that the 旬丁 row is read at: 甲子 0, 甲寅 1, 甲辰 2, 甲午 3, 甲申 4,
// 甲戌 5 (not the order of the sixty-pillar cycle).
class XunHeadIndexTable {
public:
    std::optional<int> find(std::string_view decadeHead) const;
    const std::array<std::string_view, 6>& heads() const;
};
const XunHeadIndexTable& xunHeadIndexTable();

// One row, "旬丁" → 卯 巳 未 酉 亥 丑, read at the decade index above.
const ShenShaTable& JinKouJueXunDingTable();

// The 24 神煞 of the summary, in output order.
const std::array<std::string_view, 24>& liuRenShenShaNames();

// Their 24 values for a pillar list (items 1 year branch, 3 month branch, 4 day stem, 5 day branch, 18 the
// day's decade head). Fails, with a reason, when the list is shorter than 19 items or one of those items
// is not a branch, a stem or one of the six decade heads.
Result<std::array<std::string, 24>> liuRenShenShaValues(const PillarList& pillars);

// The summary text: "驿马-寅 桃花-酉 …", layout 1 three lines of eight, any other layout six lines of
// four; every line ends with a line feed. All or nothing: a failure returns no text.
Result<std::string> LiuRenShenShaSummary(const PillarList& pillars, int layout);

// The eight subjects of enquiry and their 神煞 names, in order ("综合", "婚姻", "工作", "钱财", "天气",
// "盗窃", "疾病", "灾狱").
struct ShenshaCategory {
    std::string_view name;
    std::vector<std::string_view> names;
};
const std::vector<ShenshaCategory>& ShenshaCategoryTable();
// nullptr for a category that is not in the table.
const std::vector<std::string_view>* shenshaCategory(std::string_view category);

// Orders the names collected at one branch: repeated names dropped (first kept), then the names of "综合"
// ahead of the others, each group in collected order.
std::vector<std::string> orderByGeneralCategory(const std::vector<std::string>& collected);

}  // namespace norvak::liuren
