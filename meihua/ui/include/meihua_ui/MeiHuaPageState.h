#pragma once
// The state of the Mei Hua chart page and the operations on it, kept apart from the widgets so that the
// cast from the input panel's request, the view switches, the column taps, the two-hour steps, the reopen
// of a stored case and the copy text are tested (and benchmarked) without a window. Every operation is
// deterministic: "now" and the settings it reads are parameters.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chartkit/CaseSaveFlow.h"
#include "chartkit/PageArgs.h"
#include "meihua/chart.h"
#include "records/case_list.h"
#include "records/json_read.h"

namespace norvak::meihuaui {

using meihua::Lines;

// The page's start-up arguments ({"isNavigated", "id", "index", "result"}).
using MeiHuaPageArgs = chartkit::ChartPageArgs;

// Method code ("dataType") of a Mei Hua case.
inline constexpr int kMeiHuaMethodCode = 3;

// ---------------------------------------------------------------------------------------------------------
// The cast request as the route carries it

// {"type", "dateTime": "yyyy-MM-dd HH:mm:ss", "sgVal", "xgVal", "bVal", "dlVal", "n1", "n2", "n3", "sc"},
// in this order.
records::Json meiHuaCastRequestJson(const meihua::MeiHuaCastRequest& request);
// Read like stored data: all ten keys with values of their type and range ("dateTime" also as epoch
// milliseconds), or refused whole with the reason.
meihua::Result<meihua::MeiHuaCastRequest> readMeiHuaCastRequest(const records::Json& request);

// ---------------------------------------------------------------------------------------------------------
// The page

// The settings a page reads when it opens.
struct MeiHuaPageSettings {
    bool isColor = false;       // "颜色"
    bool isZhbcz = false;       // "错综"
    bool isCanGua = false;      // "参卦"
    bool isGwView = false;      // "宫位"
    bool isShowLiuYao = false;  // menu "六爻"
    bool isShowCeGui = false;   // menu "策轨数"
    bool isSiZhiRC = false;     // the labelled layout of the four-pillar block
};

// With the stored-case fields (isNavigated, caseId, caseListIndex, openedCase) that 保存 and the reopen use.
struct MeiHuaPageState : chartkit::CaseFields {
    // The cast and what it derives; chart.showCanGua is the page's "参卦" switch.
    meihua::MeiHuaChartState chart;
    bool showColor = false;
    bool showCuoZong = false;
    bool showPalace = false;
    bool showLiuYao = false;
    bool showCeGui = false;
    bool siZhiRC = false;
    std::string question;   // "wenShi"
    std::string judgement;  // "duanYu"
    // Why the request handed over or the stored case could not be shown; "" when nothing went wrong.
    std::string problem;
};

inline constexpr int kQuestionMaxLength = 250;
inline constexpr int kJudgementMaxLength = 510;

// Opening: the switches from the settings, the arguments, the creation moment `now`; then, without a case
// id, the request's cast, or a cast of `now` by time when there is no request. A request that cannot be
// read or cast keeps the cast of `now` and sets `problem`. A case id is reopened by the page
// (asynchronously, applyReopenedCase); until then the page holds its start state (乾为天 everywhere).
void initMeiHuaPage(MeiHuaPageState& s, const MeiHuaPageArgs& args, const cal::DateTime& now,
                    const MeiHuaPageSettings& settings, const meihua::MeiHuaCastOptions& options);

// Casts a request on the page (its moment becomes the one 恢复 returns to); the reason when it cannot
// (nothing changes then).
std::optional<std::string> castMeiHuaFromRequest(MeiHuaPageState& s, const meihua::MeiHuaCastRequest& request,
                                                 const meihua::MeiHuaCastOptions& options);

// The two-hour steps of the menu and 恢复 (time casts only); the reason when the moment cannot be cast.
inline constexpr std::int64_t kTimeShiftSeconds = 2 * 3600;
std::optional<std::string> shiftMeiHuaTime(MeiHuaPageState& s, std::int64_t seconds,
                                           const meihua::MeiHuaCastOptions& options);
std::optional<std::string> restoreMeiHuaTime(MeiHuaPageState& s, const meihua::MeiHuaCastOptions& options);

// A fetched case: the texts are taken; its stored record, checked whole, is recast. A record that is
// missing, fails the check or cannot be cast keeps the chart shown, sets `problem` and returns it.
std::optional<std::string> applyReopenedCase(MeiHuaPageState& s, const records::CaseRecord& c,
                                             const meihua::MeiHuaCastOptions& options);

// ---------------------------------------------------------------------------------------------------------
// Switches and columns

inline constexpr std::string_view kCanGuaRefused = "上下卦均有动爻不支持参卦显示";

// "错综" and "参卦" exclude each other. With `directView` ("isYcDirectView") the inline texts go back to
// the main hexagram. "参卦" is refused (the reason returned, nothing changes) while both trigrams of the
// main hexagram move.
void toggleCuoZong(MeiHuaPageState& s, bool directView);
std::optional<std::string> toggleCanGua(MeiHuaPageState& s, bool directView);

// The seven columns of the band, in their order.
enum class MeiHuaColumn { Main, Mutual, Changed, Inverse, Reverse, CanGua1, CanGua2 };
inline constexpr std::array<MeiHuaColumn, 7> kAllColumns{MeiHuaColumn::Main,    MeiHuaColumn::Mutual,
                                                         MeiHuaColumn::Changed, MeiHuaColumn::Inverse,
                                                         MeiHuaColumn::Reverse, MeiHuaColumn::CanGua1,
                                                         MeiHuaColumn::CanGua2};

struct MeiHuaColumnView {
    MeiHuaColumn column = MeiHuaColumn::Main;
    std::string label;    // "主", "互", "变", "错", "综", "参Ⅰ", "参Ⅱ"
    std::string name;     // "火地晋"
    std::string palace;   // "乾" …, "" for a name outside the 64
    Lines lines{};        // top line first, 1 yang
    Lines movingFlags{};  // the main column's moving flags; six zeros elsewhere
};

// What one column shows.
MeiHuaColumnView meiHuaColumnView(const MeiHuaPageState& s, MeiHuaColumn column);
// The columns shown: 主 互 变, then 错 综 while "错综" is on, 参Ⅰ 参Ⅱ while "参卦" is on.
std::vector<MeiHuaColumnView> shownMeiHuaColumns(const MeiHuaPageState& s);

// A column tap: the column's code ("111111"); with `directView` the inline texts switch to it, with the
// main hexagram's moving flags.
std::string tapMeiHuaColumn(MeiHuaPageState& s, MeiHuaColumn column, bool directView);

// ---------------------------------------------------------------------------------------------------------
// Texts

// The mode name before the numbers caption: "时间排盘" … "时分排盘", "" for another type.
std::string meiHuaModeCaption(const MeiHuaPageState& s);

// The classic texts of one hexagram as the inline panel and the text page show them: the name, a card of
// the judgement with its 彖 and 象, six line cards from the top line down (each the line text and its 象,
// highlighted where its moving flag is 1), and the 用 card of 乾 and 坤.
struct HexagramTextCard {
    std::vector<std::string> paragraphs;
    bool highlighted = false;
};
struct HexagramTexts {
    std::string name;
    HexagramTextCard judgement;
    std::array<HexagramTextCard, 6> lines;  // top line first
    std::optional<HexagramTextCard> yong;
};
// Nothing for a code that is not one of the 64.
std::optional<HexagramTexts> hexagramTextsOf(std::string_view code, const Lines& movingFlags);
// What a page shows in place of the texts of such a code.
std::string unknownHexagramMessage(std::string_view code);

// The text that "复制" puts on the clipboard: the title line "Norvak 梅花排盘", the moment, the pillars,
// the mode, the hexagrams, the moving lines, 策数 and 轨数, and the question.
std::string meiHuaCopyText(const MeiHuaPageState& s, bool isZiShi);

}  // namespace norvak::meihuaui
