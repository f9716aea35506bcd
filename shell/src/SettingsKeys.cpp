#include "shell/SettingsKeys.h"

#include <array>

namespace norvak::settings {

std::span<const AnyKey> allKeys() {
    static const auto keys = std::to_array<AnyKey>({
        isZiShi, isSunday, ordinaryZiTi, isServiceModeVal, isYcDirectView, isQkhqb, isColor, isZhbcz,
        isCanGua, isGwView, liuYaoSimpleShenShaValue, liuYaoXingXiuNaYin, liuRenSimpleShenShaValue,
        isDunGan, isTongDao, isLiuRenhjValue, isZhongMen, isStarGateShun, isSetTipInfo, isXinMenWangFei,
        isShiErZhangSheng, isJkjthValue, isJkjhjValue, isLiuRenhj, isJkjhj, liuRenSimpleShenSha,
        liuYaoSimpleShenSha,
        dynamicColorQian, dynamicColorDui, dynamicColorLi, dynamicColorZhen, dynamicColorXun,
        dynamicColorKan, dynamicColorGen, dynamicColorKun,
        sunTimeRadioVal, guirenFunType, guirenType, shehaiType, liuRenStyleVal, liuYaoStyleVal, isSingle,
        isSiZhiRC, shiFenMethodRadioVal, threeNumMethodRadioVal, isShowCeGui, isShowLiuYao, isColorType,
        patternType, wayType, emptyType, horseType, attachType, isShowYear, isZhuanHuanDaYunLiuNian,
        isSingleRowShenSha, isWaterSoil,
        theme, isAgree, userData, token, pwdMailAccount, pwdMailPassword, cityName, cityNameTimes,
        groupRandomNumber, historyTimeList, tabArrStorageV2,
    });
    return keys;
}

}  // namespace norvak::settings
