#pragma once
// The text file of a case export: a header naming the user and the method, then one numbered block per
// case with its moment, pillars, casting settings, querents, question and feedback. Plain C++: the export
// page fetches the cases and writes the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar.h"
#include "records/case_list.h"

namespace norvak::cases {

// The three methods that can be exported.
struct ExportMethod {
    int dataType;             // 1, 2 or 4
    std::string_view word;    // "六爻案例": header and file name
    std::string_view button;  // "六爻案例导出"
};
const std::vector<ExportMethod>& exportMethods();
const ExportMethod* exportMethodOf(int dataType);

// A case left out of the file because its stored inputs do not hold.
struct SkippedCase {
    std::size_t position = 0;  // 1-based position in the server's list
    std::int64_t caseId = 0;
    std::string wenShi;
    std::string reason;
    friend bool operator==(const SkippedCase&, const SkippedCase&) = default;
};

struct CaseExportText {
    std::string text;                  // the whole file content
    std::size_t exported = 0;          // blocks written, numbered 1..exported
    std::vector<SkippedCase> skipped;  // in list order
};

// The text of `cases` (all of method `method.dataType`, in the server's order) for `userName`. Pillars
// follow the early/late 子 rule of `isZiShi` (true: the day changes at midnight). A case whose inputs fail
// their check is left out and named in `skipped`; the others are numbered without gaps.
CaseExportText buildCaseExportText(std::string_view userName, const ExportMethod& method,
                                   const std::vector<records::CaseRecord>& cases, bool isZiShi);

// "奇门案例-2024-07-10_21-33-05.txt" for the moment `now`.
std::string exportFileName(std::string_view word, const cal::DateTime& now);

}  // namespace norvak::cases
