/*
 * Parses the region text into provinces and their descendants, and tracks one selected province,
 * city and district over that table. Entries are grouped under their parent's code, so choosing a
 * level leads to the list below it. The model works from the top down: a setter stores the new
 * row, then refresh() re-reads the code, name and coordinates of the levels beneath. The parsed
 * table is shared and must outlive the models, which keep a pointer to it.
 */
#include "calendarui/RegionTable.h"

#include <algorithm>

#include "calendar_regions.h"

namespace norvak::cal {

namespace {

// Keeps empty fields, so two separators in a row still count and the column number of a field
// stays right. The pieces are views into the input, which must outlive them.
std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t p = line.find(sep, start);
        out.push_back(line.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

// A static list lets children() return a reference for an unknown code as well.
const std::vector<RegionEntry>& noEntries() {
    static const std::vector<RegionEntry> none;
    return none;
}

// A name that is not found selects the first entry, so a caller must rule out an empty list before
// using the index.
int indexOfName(const std::vector<RegionEntry>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return int(i);
    return 0;
}

}  // namespace

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, which have the form
// 10xxxxxx. "北京" takes six bytes and counts as 2.
size_t utf8Length(std::string_view s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

RegionTable::RegionTable(std::string_view text) {
    for (std::string_view line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        auto f = split(line, '\t');
        // Blank lines, lines starting with # and lines without exactly five fields are skipped.
        // The first field is the parent's code, with "0" marking a province; the other four fill
        // the entry in order.
        if (f.size() != 5) continue;
        RegionEntry e{std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4])};
        if (f[0] == "0") provinces_.push_back(std::move(e));
        else children_[std::string(f[0])].push_back(std::move(e));
    }
}

const std::vector<RegionEntry>& RegionTable::children(const std::string& code) const {
    auto it = children_.find(code);
    return it == children_.end() ? noEntries() : it->second;
}

// Parsed on the first call and kept until the program ends, so references to it can be stored.
const RegionTable& regionTable() {
    static const RegionTable table(norvak::data::calendar_regions());
    return table;
}

RegionPickerModel::RegionPickerModel(const RegionTable& table, const PlaceRecord& initial,
                                     std::string_view columns)
    : table_(&table) {
    for (std::string_view part : split(columns, ' ')) {
        // "[- /]+": split further at '-' and '/'
        size_t start = 0;
        // The loop runs one step past the end so that the last piece is also stored; empty pieces
        // are dropped.
        for (size_t i = 0; i <= part.size(); ++i) {
            if (i == part.size() || part[i] == '-' || part[i] == '/') {
                if (i > start) columns_.emplace_back(part.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    // Rebuilds the list in the fixed order province, city, district, which also removes unknown
    // names and repeats: "district/province/district" becomes province, district.
    std::vector<std::string> ordered;
    for (const char* c : {"province", "city", "district"})
        if (std::find(columns_.begin(), columns_.end(), c) != columns_.end()) ordered.emplace_back(c);
    columns_ = ordered;

    // Matches the initial record by name, one level at a time, since the lists below depend on the
    // entry chosen above. A missing or unknown name selects the first entry, and an empty list
    // ends the search there.
    const auto& provs = table.provinces();
    if (provs.empty()) return;
    provinceIndex_ = initial.empty() ? 0 : indexOfName(provs, initial[0]);
    provinceCode_ = provs[size_t(provinceIndex_)].code;
    provinceName_ = provs[size_t(provinceIndex_)].name;
    const auto& cs = cities();
    if (cs.empty()) return;
    cityIndex_ = indexOfName(cs, initial.size() >= 2 ? initial[1] : cs.front().name);
    cityCode_ = cs[size_t(cityIndex_)].code;
    cityName_ = cs[size_t(cityIndex_)].name;
    const auto& ds = districts();
    if (ds.empty()) return;
    districtIndex_ = indexOfName(ds, initial.size() >= 3 ? initial[2] : ds.front().name);
    districtName_ = ds[size_t(districtIndex_)].name;
    lng_ = ds[size_t(districtIndex_)].lng;
    lat_ = ds[size_t(districtIndex_)].lat;
}

// Keeps the row numbers of the lower levels when they still exist, otherwise goes back to 0. With
// city row 5, moving to a province with three cities gives row 0, while row 2 stays 2 and now
// names another city.
void RegionPickerModel::refresh() {
    const auto& cs = cities();
    if (cs.empty()) return;
    if (cityIndex_ >= int(cs.size()) || cityIndex_ < 0) cityIndex_ = 0;
    cityCode_ = cs[size_t(cityIndex_)].code;
    cityName_ = cs[size_t(cityIndex_)].name;
    const auto& ds = districts();
    if (ds.empty()) return;
    if (districtIndex_ >= int(ds.size()) || districtIndex_ < 0) districtIndex_ = 0;
    districtName_ = ds[size_t(districtIndex_)].name;
    lng_ = ds[size_t(districtIndex_)].lng;
    lat_ = ds[size_t(districtIndex_)].lat;
}

// A row out of range changes nothing and returns the present record, as in the other two setters.
PlaceRecord RegionPickerModel::setProvince(int row) {
    const auto& provs = provinces();
    if (row < 0 || row >= int(provs.size())) return record();
    provinceIndex_ = row;
    provinceCode_ = provs[size_t(row)].code;
    provinceName_ = provs[size_t(row)].name;
    refresh();
    return record();
}

PlaceRecord RegionPickerModel::setCity(int row) {
    const auto& cs = cities();
    if (row < 0 || row >= int(cs.size())) return record();
    cityIndex_ = row;
    cityCode_ = cs[size_t(row)].code;
    cityName_ = cs[size_t(row)].name;
    refresh();
    return record();
}

PlaceRecord RegionPickerModel::setDistrict(int row) {
    const auto& ds = districts();
    if (row < 0 || row >= int(ds.size())) return record();
    districtIndex_ = row;
    // The row is already valid here; the call is needed to bring the district's name and
    // coordinates in line with it.
    refresh();
    return record();
}

// Puts the three names first, in the positions the constructor reads, so a record can be passed
// back as the initial one.
PlaceRecord RegionPickerModel::record() const {
    return {provinceName_, cityName_, districtName_, lng_, lat_};
}

// Longer names get smaller text: up to six characters 12.5, seven to nine 9.5, ten or more 8.5.
double RegionPickerModel::rowTextSize(std::string_view name) {
    size_t n = utf8Length(name);
    if (n <= 6) return 12.5;
    if (n <= 9) return 9.5;
    return 8.5;
}

}  // namespace norvak::cal
