#pragma once
// The built-in table of provinces, cities and districts with one point each, and the three linked
// wheels of the region picker over it. No Qt.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calendarui/SolarTime.h"

namespace norvak::cal {

struct RegionEntry {
    std::string code;  // a key only, never parsed
    std::string name;
    std::string lng, lat;
};

class RegionTable {
public:
    // Parses the tab-separated table (parent, code, name, lng, lat; parent "0" for a province).
    explicit RegionTable(std::string_view text);

    const std::vector<RegionEntry>& provinces() const { return provinces_; }
    // The child map of a province or city code, in wheel order; empty for any other code.
    const std::vector<RegionEntry>& children(const std::string& code) const;
    size_t keyCount() const { return children_.size(); }  // province and city codes with children

private:
    std::vector<RegionEntry> provinces_;
    std::unordered_map<std::string, std::vector<RegionEntry>> children_;
};

// The table compiled into the program.
const RegionTable& regionTable();

class RegionPickerModel {
public:
    // `columns`: which wheels show ("province city district"; split at runs of '-', ' ' or '/').
    // Names of `initial` that the table lacks fall back to the first row of their level; the initial
    // coordinates are never read (they always come from the table).
    RegionPickerModel(const RegionTable& table, const PlaceRecord& initial,
                      std::string_view columns = "province city district");

    const std::vector<std::string>& columns() const { return columns_; }
    const std::vector<RegionEntry>& provinces() const { return table_->provinces(); }
    const std::vector<RegionEntry>& cities() const { return table_->children(provinceCode_); }
    const std::vector<RegionEntry>& districts() const { return table_->children(cityCode_); }

    int provinceIndex() const { return provinceIndex_; }
    int cityIndex() const { return cityIndex_; }
    int districtIndex() const { return districtIndex_; }

    // A wheel's centre row became `row`; each refreshes the lower levels (an index past a new list
    // becomes 0). The returned record is what the picker reports.
    PlaceRecord setProvince(int row);
    PlaceRecord setCity(int row);
    PlaceRecord setDistrict(int row);
    void refresh();
    PlaceRecord record() const;

    // Text size of a row by the name's length in characters: ≤ 6 → 12.5, 7-9 → 9.5, else 8.5.
    static double rowTextSize(std::string_view name);

private:
    const RegionTable* table_;
    std::vector<std::string> columns_;
    int provinceIndex_ = 0, cityIndex_ = 0, districtIndex_ = 0;
    std::string provinceCode_, provinceName_, cityCode_, cityName_, districtName_, lng_, lat_;
};

size_t utf8Length(std::string_view s);

}  // namespace norvak::cal
