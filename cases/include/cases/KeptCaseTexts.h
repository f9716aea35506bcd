#pragma once
// Texts of saves that could not be stored or asked about (a closed page's clash closed unanswered, a save
// cut short by a sign-out or the program's end), kept on this computer for the account that made them:
// the program promised that the case's next opening gives them back, and that promise outlives a
// sign-out and the program's end. They live in the preferences under "keptCaseTexts", one entry per
// account, each holding its cases' kept saves (newest last):
//   {"<account>": {"<caseId>": [{"wenShi", "duanYu", "base": {"wenShi", "duanYu"}, "sent": [...],
//                                "questionName", "judgementName"}]}}
// What is read back is outside input: an account's entry that is not whole and well formed reads as
// holding nothing (and is replaced at its next write), never half.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "records/case_list.h"

namespace norvak {
class AppPreferences;
}

namespace norvak::cases {

struct CaseTexts;

struct KeptSave {
    std::string question, judgement;                            // what the save would have stored
    std::optional<std::pair<std::string, std::string>> base;    // what its page had taken of the case
    std::vector<std::pair<std::string, std::string>> sent;      // texts sent whose answers never came
    QString questionName = QStringLiteral("占问"), judgementName = QStringLiteral("断语");
    bool operator==(const KeptSave&) const = default;
};

class KeptCaseTexts {
public:
    static constexpr char kKey[] = "keptCaseTexts";
    // Bounds on what one account keeps, so that stored data never grows without end.
    static constexpr std::size_t kMaxCases = 200, kMaxSavesPerCase = 4, kMaxSent = 8;

    explicit KeptCaseTexts(AppPreferences& prefs) : prefs_(prefs) {}

    // Every case the account keeps saves of, with them (newest last).
    std::map<std::int64_t, std::vector<KeptSave>> all(const std::string& account) const;
    std::vector<KeptSave> of(const std::string& account, std::int64_t caseId) const;
    // Replaces what the account keeps of the case (nothing: the case's entry goes).
    void put(const std::string& account, std::int64_t caseId, const std::vector<KeptSave>& saves);

    static records::Json toJson(const KeptSave& s);
    static std::optional<KeptSave> fromJson(const records::Json& j);

private:
    AppPreferences& prefs_;
};

}  // namespace norvak::cases
