#pragma once
// A saved case or note as the server keeps it, one page of a listing, and the listing request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/json_read.h"

namespace norvak::records {

// Method codes sent as "dataType".
enum MethodCode : int {
    kNoteCode = 0,
    kLiuYaoCode = 1,
    kLiuRenCode = 2,
    kMeiHuaCode = 3,
    kQiMenCode = 4,
    kBaZiCode = 5,
    kJinKouCode = 6,
};

// The checked saves of a case. A creation may carry "saveKey", the client's name for the case it
// creates, so that a retry never stores it twice; an update may carry "updatedTm", the time of the case
// as the page last had it, so that it never writes over texts stored since. Both replies then carry the
// case's new "updatedTm" beside "data"; a save refused because the case changed since answers
// `kCaseChangedCode` with the case as it is stored in "data".
inline constexpr char kSaveKeyKey[] = "saveKey";
inline constexpr char kUpdatedTmKey[] = "updatedTm";
inline constexpr std::size_t kMaxSaveKeyChars = 64;  // of 0-9, A-Z, a-z, "-" and "_"
inline constexpr int kCaseChangedCode = 409;

struct CaseRecord {
    std::int64_t pageNo = 0;
    std::int64_t pageSize = 0;
    std::int64_t caseId = 0;
    std::int64_t userId = 0;
    int dataType = 0;
    std::string wenShi;
    std::string duanYu;
    Json viewInfo;            // opaque, null when absent
    Json caseInfo;            // the method's casting inputs; null for notes
    std::int64_t createdTm = 0;
    std::int64_t updatedTm = 0;
    Json isFlag;              // opaque

    static std::optional<CaseRecord> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const CaseRecord&) const = default;
};

struct CasePage {
    std::int64_t pageNo = 0;
    std::int64_t totalPage = 0;
    std::int64_t rowCntPerPage = 0;
    std::int64_t totalRowCount = 0;
    std::vector<CaseRecord> list;
    Json order;
    Json condition;

    static std::optional<CasePage> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const CasePage&) const = default;
};

// The page a new case list starts with: all counts 0, no records.
CasePage emptyCasePage();

struct CaseListQuery {
    bool isExport = false;  // the export puts "isExport": 1 in front of the other keys
    int createdTm = 2;
    int pageNo = 1;
    int pageSize = 10;
    int dataType = 1;
    std::string wenShi;

    static std::optional<CaseListQuery> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const CaseListQuery&) const = default;
};

struct ModuleRequestFlags {
    int dataType = 0;
    int createdTm = 0;
    Json toJson() const;
};

// Chip word of the case list → method code; "笔记" also carries the listing flag 1.
ModuleRequestFlags moduleRequestFlags(const std::string& chipWord);

}  // namespace norvak::records
