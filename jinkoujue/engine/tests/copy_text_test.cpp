#include <gtest/gtest.h>

#include <sstream>

#include "jinkoujue/copy_text.h"
#include "test_support.h"

namespace norvak::jkj {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(JinKouJueCopyText, GanZhiChartFromFiveIndexes) {
    JinKouJueState s;
    s.inputs.dry = {4, 6, 0, 0, 6};  // 辰年 午月 甲子日 午时
    s.inputs.monthWillIdx = 11;
    s.inputs.isSelectedNm1 = true;
    auto p = test::params(11);
    p.guazhu1 = std::vector<int>{1, 6, 6};
    ASSERT_TRUE(computeJinKouJueChart(s, {2024, 7, 10, 20, 53, 0}, p, true, kCastByGanZhi, {}));
    auto t = jinKouJueCopyText(s, "问事");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(*t,
              "Norvak排盘 金口诀排盘\n"
              "\n"
              "某辰年 某午月 甲子日 某午时\n"
              "某某空 某某空 戌亥空 某某空\n"
              "月将亥 干支起课\n"
              "\n"
              "年命一:男 本命:庚午 行年:子\n"
              "\n"
              "人元：　 甲 　　 　 + 木 相 　\n"
              "贵神：乙 亥 天后 　 - 水 旺 空\n"
              "将神：己 巳 太乙 用 - 火 死 　\n"
              "地分：　 子 　　 　 + 水 旺 空\n"
              "\n"
              "人煞：天赦,六甲\n"
              "贵煞：天德,望门\n"
              "将煞：劫煞,破碎\n"
              "地煞：丧车,月破\n"
              "三动：父母动\n"
              "五动：贼动\n"
              "\n"
              "事项:问事\n"
              "\n");
}

TEST(JinKouJueCopyText, TimeChartWithoutQuerentsAndEmptyRows) {
    JinKouJueState s;
    const DateTime moment{2024, 2, 10, 8, 5, 0};
    ASSERT_TRUE(computeJinKouJueChart(s, moment, test::params(0), true, kCastByTime, {}));
    s.chart.renSha.clear();
    s.chart.wuDong.clear();
    auto t = jinKouJueCopyText(s, "");
    ASSERT_TRUE(t);
    const auto l = lines(*t);
    ASSERT_EQ(l.size(), 20u);  // the last one empty
    EXPECT_EQ(l[1], "2024年2月10日(正月初一)08:05");
    EXPECT_EQ(l[2], s.chart.baziList[0] + s.chart.baziList[1] + "年 " + s.chart.baziList[2] + s.chart.baziList[3] +
                        "月 " + s.chart.baziList[4] + s.chart.baziList[5] + "日 " + s.chart.baziList[6] +
                        s.chart.baziList[7] + "时");
    EXPECT_EQ(l[4], "月将子 时间起课");
    EXPECT_EQ(l[5], "");
    EXPECT_EQ(l[6].rfind("人元：", 0), 0u);  // no 年命 lines and no empty line for them
    EXPECT_EQ(l[11], "人煞：");
    EXPECT_EQ(l[16], "五动：");
    EXPECT_EQ(l[18], "事项:");
    EXPECT_EQ(t->substr(t->size() - 2), "\n\n");
}

}  // namespace
}  // namespace norvak::jkj
