/*
 * Prints a whole chart as plain text in a fixed order: luck and attached pillars, the columns, the
 * luck periods, their years, then the flowing months, days and hours. The tests compare this text
 * with golden files character by character, so a changed label, space or order makes them fail
 * until the files are rewritten.
 */
#include "chart_dump.h"

#include <sstream>

namespace norvak::bazi::golden {

namespace {
std::string rows(const std::vector<Row>& rs) {
    std::string out;
    for (const auto& r : rs) {
        if (!out.empty()) out += " ";
        // Equal halves print once, as with a 神煞 name or a blank row; a hidden stem prints both,
        // such as 甲:比肩.
        out += r.t == r.v ? r.t : r.t + ":" + r.v;
    }
    return out;
}
std::string flags(bool selected) { return selected ? " *" : ""; }
}  // namespace

std::string dumpBaZiChart(const BaZiChart& c) {
    std::ostringstream o;
    o << "qiYunText " << c.qiYunText << "\n";
    o << "luck " << (c.luckStart.forward ? "forward" : "backward") << " " << c.luckStart.years << "y "
      << c.luckStart.months << "m " << c.luckStart.days << "d " << c.luckStart.hours << "h start "
      << cal::formatDate(c.luckStart.start, "yyyy-MM-dd HH:mm:ss") << "\n";
    o << "siMingText " << c.siMingText << " (interval " << c.siMingInterval << ")\n";
    o << "baZiAttachInfo " << c.baZiAttachInfo[0] << " " << c.baZiAttachInfo[1] << " " << c.baZiAttachInfo[2] << " "
      << c.baZiAttachInfo[3] << "\n";
    // One title per column, in column order; a larger kBaZiColumnCount needs another title here,
    // or the loop reads past the array.
    const char* titles[] = {"年柱", "月柱", "日柱", "时柱", "运", "流年", "流月", "流日", "流时"};
    for (int k = 0; k < kBaZiColumnCount; ++k) {
        o << titles[k] << " | " << c.baZiInfo[k] << " | " << c.zhuXing[k] << " | " << rows(c.cangGan[k]) << " | "
          << c.kongWang[k] << " | " << c.xingYun[k] << " | " << c.ziZuo[k] << " | " << c.naYin[k] << " | "
          << rows(c.shenSha[k]) << "\n";
    }
    o << "daYunViewText " << c.daYunViewText << "\n";
    for (const auto& e : c.daYunList)
        o << "daYun " << e.year << " " << e.age << " " << e.gan << e.ganshen << " " << e.zhi << e.zhishen << " "
          << e.xk << (e.isSlear ? " slear" : "") << flags(e.isSelected) << "\n";
    for (const auto& [start, list] : c.map) {
        // Compares the list objects, not their contents: the mark shows which entry of the map is
        // the very list the chart has selected.
        o << "map " << start << (list == c.liuNianList ? " (liuNianList)" : "") << "\n";
        for (const auto& y : *list) {
            // Filler rows print their cells under labels, which keeps blank values visible in the
            // text, and then skip the normal line.
            if (y.isFiller) {
                o << "  filler age=" << y.age << " gan=" << y.gan << " zhi=" << y.zhi << " xy=" << y.xy
                  << flags(y.isSelected) << "\n";
                continue;
            }
            o << "  " << y.yearText() << " " << y.age << " " << y.gan << y.ganshen << " " << y.zhi << y.zhishen
              << " xy " << y.xy << " " << y.xk << (y.isShowXy ? " showXy" : "") << flags(y.isSelected) << "\n";
        }
    }
    for (const auto& m : c.liuYueList)
        o << "liuYue " << m.jq << " " << m.dt << " " << m.gan << m.ganshen << " " << m.zhi << m.zhishen << " "
          << m.xk << " " << m.y << "-" << m.m << "-" << m.d << flags(m.isSelected) << "\n";
    for (const auto& d : c.liuRiList)
        o << "liuRi " << d.dt << " " << d.gan << d.ganshen << " " << d.zhi << d.zhishen << " " << d.xk << " " << d.y
          << "-" << d.m << "-" << d.d << flags(d.isSelected) << "\n";
    for (const auto& h : c.liuShiList)
        o << "liuShi " << h.gan << h.ganshen << " " << h.zhi << h.zhishen << " " << h.xk << flags(h.isSelected) << "\n";
    return o.str();
}

}  // namespace norvak::bazi::golden
