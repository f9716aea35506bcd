#pragma once
// What a row of the case list says about one saved case or note: a summary line in the terms of its
// method (the casting moment, the hexagram names or the casting type, computed from the stored inputs),
// then the question and, for some kinds, the judgement. Plain C++: the list draws these texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/case_list.h"
#include "records/case_records.h"

namespace norvak::cases {

struct CaseCard {
    std::string summary;  // always drawn, even when empty
    std::string second;   // "" when the row has no second line
    std::string third;    // Mei Hua only; "" when none
    // False when the stored inputs failed their check: the summary is then the placeholder below, and the
    // other lines are what the record's texts still give.
    bool readable = true;
    friend bool operator==(const CaseCard&, const CaseCard&) = default;
};

// The summary of a row whose stored inputs cannot be read, after the method's word ("六爻案例" …).
inline constexpr std::string_view kUnreadableInputsNote = "（排盘参数无法读取）";

// The lines of one row, by the record's "dataType". Never fails: a damaged record gives a placeholder.
CaseCard buildCaseCard(const records::CaseRecord& record);

// "子年 寅月 甲子日 午时" from [year branch, month branch, day stem, day branch, hour branch] (indexes from
// 0); nothing unless five indexes within their tables.
std::optional<std::string> givenPillarsText(const std::vector<int>& dry);

// The clock moment of stored epoch milliseconds as "yyyy-MM-dd HH:mm" in China Standard Time.
std::string caseMomentText(std::int64_t epochMs);

// The Mei Hua title: the casting type's label, " ", the main hexagram's name, "之", the changed one's
// ("时间排盘 天风姤之乾为天"). A time cast takes its numbers from its moment again; a type outside the
// casting types is titled from upper 1, lower 1, moving line 1 under an empty label. Nothing when the
// record's numbers, moment or moving marks do not hold.
std::optional<std::string> meiHuaCaseTitle(const records::MeiHuaCaseRecord& record);

// The word of a method code: "笔记", "六爻", "六壬", "梅花", "奇门", "八字", "金口"; "" for another code.
std::string_view methodWord(int dataType);

}  // namespace norvak::cases
