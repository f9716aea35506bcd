#pragma once
// Casting inputs of a saved case ("caseInfo"), one record per method. A chart is recomputed from
// these on reopen, so the readers refuse lists of the wrong shape and indexes outside their tables;
// choice codes (cast kinds, ju methods) are carried as they come and judged by the chart pages.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_read.h"

namespace norvak::records {

struct QiMenCaseExt {
    int emptyType = 0;
    int attachType = 0;

    static std::optional<QiMenCaseExt> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const QiMenCaseExt&) const = default;
};

struct QiMenCaseRecord {
    std::int64_t id = 0;
    QiMenCaseExt ext;
    std::string shi;
    std::int64_t time = 0;
    int juType = 0;
    std::string dateStr;
    std::vector<int> guazhu1;  // [gender 1/2, year stem 1-10, year branch 1-12] or empty
    std::vector<int> guazhu2;
    int panType = 1;  // 1 rotating plate, 2 flying plate
    int selectJu = 0;
    int horseType = 0;
    int attachType = 0;

    static std::optional<QiMenCaseRecord> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const QiMenCaseRecord&) const = default;
};

struct LiuRenCaseRecord {
    std::int64_t id = 0;
    int sc = 0;           // live-hour branch index 0..11
    int yj = 0;           // month general branch index 0..11
    std::vector<int> dry; // empty, or [year branch, month branch, day stem, day branch, hour branch]
    std::string shi;
    std::int64_t time = 0;
    int type = 1;
    int guiren = 0;
    int paiban = 0;
    int shehai = 1;
    std::vector<int> guazhu1;  // [gender 1/2, birth branch 1..12] or empty
    std::vector<int> guazhu2;
    int guirenfun = 0;

    static std::optional<LiuRenCaseRecord> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const LiuRenCaseRecord&) const = default;
};

struct LiuYaoCaseRecord {
    std::int64_t id = 0;
    std::vector<int> dry;
    std::string shi;
    std::int64_t time = 0;
    int type = 1;   // 1 six coin throws, 2 lines chosen by the user
    int timet = 1;  // 2 given stems and branches, otherwise a date
    std::vector<int> yaoarr;   // six line values, top line first, 1 yang 0 yin
    std::vector<int> dyaoarr;  // six moving flags, top line first
    std::vector<int> guazhu1;
    std::vector<int> guazhu2;

    static std::optional<LiuYaoCaseRecord> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const LiuYaoCaseRecord&) const = default;
};

struct MeiHuaCaseRecord {
    int dy = 0;  // moving line, 1 bottom .. 6 top, 0 none
    std::int64_t id = 0;
    std::int64_t n1 = 0;
    std::int64_t n2 = 0;
    std::int64_t n3 = 0;
    int sc = 0;  // hour number 1..12, 0 none
    std::string sg = "0";
    std::string xg = "0";
    std::vector<int> dyl;  // empty, or six moving flags, top line first
    std::string shi;
    std::string time = "0";
    int type = 0;

    static std::optional<MeiHuaCaseRecord> fromJson(const Json& j, ReadError* error = nullptr);
    Json toJson() const;
    bool operator==(const MeiHuaCaseRecord&) const = default;
};

// A field of a stored case and the name its page shows for that input ("yj", "月将").
struct CaseFieldName {
    std::string_view key;
    std::string_view label;
};

// Why a stored case could not be read, in its page's words: "缺少月将" for an absent field, "月将无效" for
// one of the wrong kind or out of range. A field the page shows no input for, or a record that is no
// object, gives `whole` ("起课参数无效"). The reader's own reason, which names the raw field, is for logs.
std::string caseReadRefusal(const ReadError& error, std::span<const CaseFieldName> names, std::string_view whole);

}  // namespace norvak::records
