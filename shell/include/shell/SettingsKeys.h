#pragma once
// Every preference key the application uses, with the value its readers take when the key is absent.
// Keep a key's default here and nowhere else; screens read through `AppPreferences::get(key)`.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace norvak::settings {

struct BoolKey {
    std::string_view key;
    bool fallback;
};
struct IntKey {
    std::string_view key;
    std::int64_t fallback;
};
struct TextKey {
    std::string_view key;
    std::string_view fallback;
};
// A key whose absent value is not a plain value (a built-in place, an empty user): the owning module
// supplies what "absent" means.
struct DataKey {
    std::string_view key;
};

// --- function settings page ---
inline constexpr BoolKey isZiShi{"isZiShi", false};  // true: the day changes at 00:00, false: at 23:00
inline constexpr BoolKey isSunday{"isSunday", false};
inline constexpr BoolKey ordinaryZiTi{"ordinaryZiTi", false};
inline constexpr IntKey isServiceModeVal{"isServiceModeVal", 0};  // 0 常规模式, 1 对比模式
inline constexpr BoolKey isYcDirectView{"isYcDirectView", false};
inline constexpr BoolKey isQkhqb{"isQkhqb", false};
inline constexpr BoolKey isColor{"isColor", false};
inline constexpr BoolKey isZhbcz{"isZhbcz", false};    // excludes isCanGua
inline constexpr BoolKey isCanGua{"isCanGua", false};  // excludes isZhbcz
inline constexpr BoolKey isGwView{"isGwView", false};
inline constexpr IntKey liuYaoSimpleShenShaValue{"liuYaoSimpleShenShaValue", 1};
inline constexpr BoolKey liuYaoXingXiuNaYin{"liuYaoXingXiuNaYin", false};
inline constexpr IntKey liuRenSimpleShenShaValue{"liuRenSimpleShenShaValue", 1};
inline constexpr BoolKey isDunGan{"isDunGan", true};
inline constexpr BoolKey isTongDao{"isTongDao", false};
inline constexpr IntKey isLiuRenhjValue{"isLiuRenhjValue", 1};  // 0 节气, 1 中气, 2 日躔 换将
inline constexpr BoolKey isZhongMen{"isZhongMen", false};
inline constexpr BoolKey isStarGateShun{"isStarGateShun", false};
inline constexpr BoolKey isSetTipInfo{"isSetTipInfo", true};
inline constexpr BoolKey isXinMenWangFei{"isXinMenWangFei", true};
inline constexpr BoolKey isShiErZhangSheng{"isShiErZhangSheng", true};
inline constexpr IntKey isJkjthValue{"isJkjthValue", 0};  // 0 亥, 1 子
inline constexpr IntKey isJkjhjValue{"isJkjhjValue", 0};  // 0 节气, 1 中气, 2 日躔 换将
// Older forms of switches above: still read, never written.
inline constexpr BoolKey isLiuRenhj{"isLiuRenhj", false};
inline constexpr BoolKey isJkjhj{"isJkjhj", false};
inline constexpr BoolKey liuRenSimpleShenSha{"liuRenSimpleShenSha", false};
inline constexpr BoolKey liuYaoSimpleShenSha{"liuYaoSimpleShenSha", false};

// --- trigram colours: six lower-case hex digits, RGB ---
inline constexpr TextKey dynamicColorQian{"dynamicColorQian", "f4de22"};
inline constexpr TextKey dynamicColorDui{"dynamicColorDui", "f4de22"};
inline constexpr TextKey dynamicColorLi{"dynamicColorLi", "d34242"};
inline constexpr TextKey dynamicColorZhen{"dynamicColorZhen", "1aad19"};
inline constexpr TextKey dynamicColorXun{"dynamicColorXun", "1aad19"};
inline constexpr TextKey dynamicColorKan{"dynamicColorKan", "705f59"};
inline constexpr TextKey dynamicColorGen{"dynamicColorGen", "c68b51"};
inline constexpr TextKey dynamicColorKun{"dynamicColorKun", "c68b51"};

// --- remembered choices of the casting forms and chart pages ---
inline constexpr IntKey sunTimeRadioVal{"sunTimeRadioVal", 0};  // 0 clock time, 1 true solar time
inline constexpr IntKey guirenFunType{"guirenFunType", 3};      // 3 自动, 1 昼贵, 2 夜贵
inline constexpr IntKey guirenType{"guirenType", 1};            // 1 甲戊庚牛羊, 2 甲羊戊庚牛
inline constexpr IntKey shehaiType{"shehaiType", 1};            // 1 涉害深度法, 2 直取孟仲季
inline constexpr IntKey liuRenStyleVal{"liuRenStyleVal", 2};
inline constexpr IntKey liuYaoStyleVal{"liuYaoStyleVal", 1};
inline constexpr BoolKey isSingle{"isSingle", false};
inline constexpr BoolKey isSiZhiRC{"isSiZhiRC", false};
inline constexpr IntKey shiFenMethodRadioVal{"shiFenMethodRadioVal", 0};
inline constexpr IntKey threeNumMethodRadioVal{"threeNumMethodRadioVal", 0};
inline constexpr BoolKey isShowCeGui{"isShowCeGui", false};
inline constexpr BoolKey isShowLiuYao{"isShowLiuYao", false};
inline constexpr BoolKey isColorType{"isColorType", false};
inline constexpr IntKey patternType{"patternType", 0};  // 0 转盘, 1 飞盘
inline constexpr IntKey wayType{"wayType", 0};          // 0 茅山, 1 置润, 2 拆补, 3 chosen ju, 4 阴盘
inline constexpr IntKey emptyType{"emptyType", 0};      // 0 时空, 1 日空
inline constexpr IntKey horseType{"horseType", 0};      // 0 时马, 1 日马
inline constexpr IntKey attachType{"attachType", 1};    // 0 寄坤宫法, 1 阳艮阴坤, 2 寄四维法, 3 寄八节法
inline constexpr BoolKey isShowYear{"isShowYear", false};
inline constexpr BoolKey isZhuanHuanDaYunLiuNian{"isZhuanHuanDaYunLiuNian", false};
inline constexpr BoolKey isSingleRowShenSha{"isSingleRowShenSha", false};
inline constexpr IntKey isWaterSoil{"isWaterSoil", 0};  // 0 火土同行, 1 水土同行

// --- stored data of other modules ---
inline constexpr IntKey theme{"theme", 1};  // 0 dark, anything else light; never written by the app
inline constexpr BoolKey isAgree{"isAgree", false};
inline constexpr DataKey userData{"userData"};              // text: JSON object of the signed-in user
inline constexpr DataKey token{"token"};                    // text: the sign-in token, encrypted
inline constexpr DataKey pwdMailAccount{"pwdMailAccount"};  // text, encrypted
inline constexpr DataKey pwdMailPassword{"pwdMailPassword"};  // text, encrypted
inline constexpr DataKey cityName{"cityName"};              // list of texts: the chosen place
inline constexpr DataKey cityNameTimes{"cityNameTimes"};    // text: JSON list of two time corrections
inline constexpr DataKey groupRandomNumber{"groupRandomNumber"};  // text or int; "1719117172731" when first written
inline constexpr DataKey historyTimeList{"historyTimeList"};  // text: JSON object
inline constexpr DataKey tabArrStorageV2{"tabArrStorageV2"};  // text: JSON list

// Every key above, in the order of the tables, for tests and diagnostics.
using AnyKey = std::variant<BoolKey, IntKey, TextKey, DataKey>;
std::span<const AnyKey> allKeys();

}  // namespace norvak::settings
