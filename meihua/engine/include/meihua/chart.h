#pragma once
// The Mei Hua chart derivation: from one cast (type, moment, upper and lower trigram, moving line or
// flags, reported numbers) the case record, the numbers caption, the seven hexagrams of the chart page
// (主 互 变 错 综 参Ⅰ 参Ⅱ), the 策轨数 of the lowest moving line and the Liu Yao chart of the main hexagram.
// It works on a plain state struct holding the chart page's fields, so that it runs and is tested without
// any screen. Line lists run top line first; codes are six digits, top line first, 1 yang.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <calendar/calendar.h>
#include <liuyao/chart_builder.h>
#include <records/case_records.h>

#include "meihua/cegui.h"
#include "meihua/numbers.h"

namespace norvak::meihua {

using Lines = std::array<int, 6>;

inline constexpr Lines kAllYang{1, 1, 1, 1, 1, 1};

// The cast fields of the Mei Hua chart page, with the start values of a fresh page.
struct MeiHuaChartState {
    // --- set by the page
    std::int64_t caseId = 0;   // the page's case id, copied into the record's "id"
    bool showCanGua = false;   // the 参卦 switch ("isCanGua"); a cast may turn it off, never on

    // --- written by the cast
    cal::DateTime castDate;                     // the page sets its creation time before the first cast
    std::optional<cal::DateTime> firstCastDate; // set by the page's opening and by a reopen
    Lines movingLines{};                        // moving flags, 1 moving
    records::MeiHuaCaseRecord caseRecord;
    int castType = kCastByTime;
    std::string numbersCaption;
    Lines mainLines = kAllYang, mutualLines = kAllYang, changedLines = kAllYang, inverseLines = kAllYang,
          reverseLines = kAllYang, canGuaLines1 = kAllYang, canGuaLines2 = kAllYang;
    std::string mainName = "乾为天", mutualName = "乾为天", changedName = "乾为天", inverseName = "乾为天",
                reverseName = "乾为天", canGuaName1 = "乾为天", canGuaName2 = "乾为天";
    std::string infoHexagramCode = "111111";    // the hexagram whose texts the info panel shows
    Lines infoMovingLines{};
    std::optional<CeGuiEntry> ceGuiEntry;       // empty until a cast with a moving line
    std::optional<liuyao::LiuYaoChart> liuYaoChart;  // empty before the first cast
};

struct MeiHuaCastOptions {
    bool isQkhqb = false;  // the "isQkhqb" preference, read afresh for every cast (乾坤 mutual rule)
    bool isZiShi = false;  // the "isZiShi" preference: the day pillar, hence the six spirits of the Liu Yao chart
    // Stores the "isCanGua" preference; called with false when a cast turns the 参卦 switch off. May be empty.
    std::function<void(bool)> writeIsCanGua;
};

// Casts on the page, with the fields of a MeiHuaCastRequest: a time cast (type 1) takes its numbers from
// the moment; types 2, 3, 4, 5, 7, 8 and 9 take upper, lower and moving as passed (self-select with its
// six flags and moving 0); any other type casts 乾为天 with the bottom line moving. Everything is checked
// first: a moment outside the calendar, trigram numbers outside 1..8, a moving number outside 0..6 or
// self-select flags that are not six values 0/1 are refused with a Chinese reason, and the page is left
// exactly as it was.
Status castMeiHuaChart(MeiHuaChartState& page, const MeiHuaCastRequest& cast, const MeiHuaCastOptions& options = {});

// A time recast of the page (the menu's arrows and 恢复): type 1 at the given moment.
Status recastMeiHuaByTime(MeiHuaChartState& page, const cal::DateTime& moment, const MeiHuaCastOptions& options = {});

// Sets castType and numbersCaption from a record.
void meiHuaNumbersText(MeiHuaChartState& page, const records::MeiHuaCaseRecord& record);
// The caption of a record: "(3,8)" for type 3, "(1,2,3)" for 7, "(3,8,子时)" for 5, "(1,2,3,亥时)" for 9;
// "" for every other type, and for 5 and 9 when sc is outside 1..12.
std::string meiHuaNumbersCaption(const records::MeiHuaCaseRecord& record);

// --- reopening a stored case (outside input)

// The cast request of a stored record, with the reported numbers 0: refused, with a reason, for a type
// that no cast produces, a "time" that is not whole milliseconds inside the calendar's range and, where
// the type uses them, "sg"/"xg" that are not whole numbers 1..8, a "dy" outside 1..6 (0..6 for
// self-select) and self-select flags that are not six values 0/1.
Result<MeiHuaCastRequest> meiHuaRequestOfCase(const records::MeiHuaCaseRecord& record);
// Checks the record as above, then sets firstCastDate, recasts and takes the caption from the record.
// A bad record changes nothing.
Status reopenMeiHuaCase(MeiHuaChartState& page, const records::MeiHuaCaseRecord& record,
                        const MeiHuaCastOptions& options = {});

// --- the pieces of the derivation

// 互: U1 U2 L0 over U2 L0 L1; 错: every line flipped; 综: the hexagram upside down. Nothing for a trigram
// number outside 1..8.
std::optional<std::string> mutualHexagram(int upper, int lower);
std::optional<std::string> inverseHexagram(int upper, int lower);
std::optional<std::string> reverseHexagram(int upper, int lower);

// The name of a six-digit code in the hexagram text table; nothing for another text.
std::optional<std::string_view> meiHuaHexagramName(std::string_view code);

// The palace trigram ("乾" … "坤") of a hexagram name; nothing for a name outside the 64.
std::optional<std::string_view> guaPalace(std::string_view hexagramName);

// The index from the bottom (0 = 初爻) of the lowest moving line of top-first flags; nothing when none moves.
std::optional<int> lowestMovingLineIndex(const Lines& movingFlags);

}  // namespace norvak::meihua
