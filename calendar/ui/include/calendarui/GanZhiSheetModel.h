#pragma once
// The wheels of the seven stem-branch sheets and what each hands back on "确定". No Qt.
#include <string>
#include <vector>

namespace norvak::cal {

enum class GanZhiSheetKind { StemBranch, BirthYear, Ju, Branch, FivePillar, NianMing, BenMing };

class GanZhiSheetModel {
public:
    // `start` in the order of the sheet's own values:
    //   StemBranch (stem 0-9, branch 0-11)             BirthYear (gender row 0-1, year row 0-199)
    //   Ju (row 0-18)                                   Branch (branch 0-11)
    //   FivePillar (year br, month br, day stem, day branch 0-11, hour br)
    //   NianMing (stem row 0-10, branch 0-12 over "支" and the twelve, gender row 0-2)
    //   BenMing (gender row 0-2, 本命 row 0-12)
    // A value outside its wheel, or a branch outside the stem's parity list, opens at row 0.
    GanZhiSheetModel(GanZhiSheetKind kind, std::vector<int> start);

    GanZhiSheetKind kind() const { return kind_; }
    int wheelCount() const { return int(rows_.size()); }
    const std::vector<std::string>& wheelRows(int wheel) const { return rows_[size_t(wheel)]; }
    int row(int wheel) const { return index_[size_t(wheel)]; }
    // The wheel's centre row became `row` (the parity rules apply here).
    void turn(int wheel, int row);
    // The values handed to the callback on "确定", in the same order as the start values.
    std::vector<int> result() const;

private:
    std::vector<std::string> parityBranches(const std::string& stemText, bool withPlaceholder) const;
    int clampRow(int wheel, int row) const;

    GanZhiSheetKind kind_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<int> index_;
};

// Row names of the lists the sheets show.
const std::vector<std::string>& birthYearRows();  // "1901-辛丑" … "2100-庚申"
const std::vector<std::string>& juRows();         // "默认", "阳遁1局" … "阳遁9局", "阴遁1局" … "阴遁9局"
int juOfRow(int row);                             // 0, 1..9, -1..-9

}  // namespace norvak::cal
