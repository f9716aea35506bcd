#pragma once
// The reading dictionary behind the palace sheet and the explanation of one tapped palace.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qimen/plates.h"

namespace norvak::qimen {

struct QiMenReadingEntry {
    std::string name;     // the row's title; empty means "no entry"
    std::string content;  // the reading
    bool operator==(const QiMenReadingEntry&) const = default;
};

// Tables: "patternMap", "doorOverDoorMap", "doorOverGanMap", "ganMap", "doorMap", "starMap", "deityMap".
// Built once from the embedded data file; names follow from the keys.
class QiMenReadingDictionary {
public:
    using Table = std::vector<std::pair<std::string, QiMenReadingEntry>>;  // in stored key order

    // nullptr for an unknown table or key.
    const QiMenReadingEntry* find(std::string_view table, std::string_view key) const;
    const Table* table(std::string_view name) const;
    // "坎一宫" … "离九宫"; empty outside 1…9.
    static std::string_view palaceName(int luoshu);
    // The palace's home door, one character; empty for 5 and outside 1…9.
    static std::string_view homeDoor(int luoshu);
    // Problems found while reading the data file (an unknown table, a malformed line); empty when clean.
    const std::vector<std::string>& loadErrors() const { return errors_; }

    static const std::vector<std::string_view>& tableNames();

private:
    friend const QiMenReadingDictionary& qiMenReadingDictionary();
    QiMenReadingDictionary();
    std::vector<std::pair<std::string, Table>> tables_;
    std::vector<std::string> errors_;
};

const QiMenReadingDictionary& qiMenReadingDictionary();

// The palace sheet's texts. An entry with an empty name is absent: the sheet leaves its row out.
struct QiMenPalaceExplanation {
    bool isFp = false;
    std::string palaceName;
    std::string homeDoor;
    QiMenReadingEntry heavenStemEntry, earthStemEntry, patternEntry;
    QiMenReadingEntry doorOverDoorEntry, doorOverStemEntry, doorEntry;
    QiMenReadingEntry starEntry, deityEntry;
};

QiMenPalaceExplanation buildQiMenPalaceExplanation(bool isFp, const QiMenPalace& item);

}  // namespace norvak::qimen
