/*
 * Turns a finished chart and a question into one block of plain text. A single string grows from
 * top to bottom: title, date, pillars, 月将, the 年命 rows, the four positions of the selected palace,
 * the name lists and the question. No chart data is computed here, so gaps in the input mostly
 * show as empty text. The date line is the one step whose failure is passed back, in place of a
 * partial text.
 */
#include "jinkoujue/copy_text.h"

namespace norvak::jkj {

namespace {

constexpr std::string_view kIdeographicSpace = "　";

// An index past the end gives empty text, so a short pillar list leaves gaps in the line instead
// of being read out of range.
std::string item(const PillarList& list, std::size_t i) { return i < list.size() ? list[i] : std::string(); }

void appendJoined(std::string& out, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ',';
        out += names[i];
    }
}

// The four marks of a position: sign, phase, prosperity and void mark, one space apart.
void appendMarks(std::string& out, std::string_view sign, std::string_view phase, std::string_view prosperity,
                 std::string_view kong) {
    out.append(sign).append(" ").append(phase).append(" ").append(prosperity).append(" ").append(kong);
}

}  // namespace

Result<std::string> jinKouJueCopyText(const JinKouJueState& state, std::string_view question) {
    const JinKouJueChart& c = state.chart;
    const PillarList& b = c.baziList;
    const JinKouJuePalace& p = c.selectedPalace;
    std::string t;
    t.append(kJinKouJueCopyTitle).append("\n");
    // A cast from given pillars gets no date line, but the newline after this block is still
    // written, so the layout below it does not shift.
    if (c.castType != kCastByGanZhi) {
        auto line = cal::solarLunarDateLine(c.castDate);
        if (!line) return Result<std::string>::failure(line.error());
        t += *line;
    }
    t += "\n";
    t += item(b, 0) + item(b, 1) + "年 " + item(b, 2) + item(b, 3) + "月 " + item(b, 4) + item(b, 5) + "日 " +
         item(b, 6) + item(b, 7) + "时\n";
    t += item(b, 8) + "空 " + item(b, 9) + "空 " + item(b, 10) + "空 " + item(b, 11) + "空\n";
    const int m = state.inputs.monthWillIdx;
    t.append("月将").append(m >= 0 && m < 12 ? cal::earthlyBranches()[m] : "").append(" ");
    t += c.castTypeLabel + "\n\n";

    bool anyNianMing = false;
    const std::pair<const char*, const std::vector<std::string>*> rows[] = {{"年命一:", &c.nianMingRow1},
                                                                             {"年命二:", &c.nianMingRow2}};
    for (const auto& [label, row] : rows) {
        // The size test has to come first, since the row is then read up to index 3. A row with an
        // empty first entry is skipped too, and the blank line below appears only if a row was
        // printed.
        if (row->size() < 4 || (*row)[0].empty()) continue;
        anyNianMing = true;
        t += std::string(label) + (*row)[0] + " 本命:" + (*row)[1] + (*row)[2] + " 行年:" + (*row)[3] + "\n";
    }
    if (anyNianMing) t += "\n";

    // The blank slots keep the four rows in columns: stem, branch, two-character name, 用 mark.
    const std::string blankStemGap = std::string(kIdeographicSpace) + " ";
    // Stands in for the name and the 用 slot in the 人元 and 地分 rows, which have neither; its spaces
    // must match the separators of the two middle rows.
    const std::string blankNameAndYong =
        " " + std::string(kIdeographicSpace) + std::string(kIdeographicSpace) + " " + std::string(kIdeographicSpace) + " ";
    t.append("人元：").append(blankStemGap).append(p.renYuan).append(blankNameAndYong);
    appendMarks(t, p.renYuanBiaoJi, p.renYuanWuXing, p.renYuanWangShuai, p.renYuanKongBiaoJi);
    t += "\n";
    t.append("贵神：").append(p.guiShenGan).append(" ").append(p.guiShenZhi).append(" ");
    t.append(p.guiShenXing).append(p.guiShenMing).append(" ");
    // "3" puts the mark on the 贵神 row and "2" on the 将神 row; the row without it gets a full-width
    // space, as wide as the character.
    t.append(p.yong == "3" ? std::string_view("用") : kIdeographicSpace).append(" ");
    appendMarks(t, p.guiShenBiaoJi, p.guiShenWuXing, p.guiShenWangShuai, p.guiShenKongBiaoJi);
    t += "\n";
    t.append("将神：").append(p.jiangShenGan).append(" ").append(p.jiangShenZhi).append(" ");
    t.append(p.jiangShenXing).append(p.jiangShenMing).append(" ");
    t.append(p.yong == "2" ? std::string_view("用") : kIdeographicSpace).append(" ");
    appendMarks(t, p.jiangShenBiaoJi, p.jiangShenWuXing, p.jiangShenWangShuai, p.jiangShenKongBiaoJi);
    t += "\n";
    t.append("地分：").append(blankStemGap).append(p.diFenZhi).append(blankNameAndYong);
    appendMarks(t, p.diFenBiaoJi, p.diFenWuXing, p.diFenWangShuai, p.diFenKongBiaoJi);
    t += "\n\n";

    const std::pair<const char*, const std::vector<std::string>*> sha[] = {
        {"人煞：", &c.renSha}, {"贵煞：", &c.guiSha}, {"将煞：", &c.jiangSha},
        {"地煞：", &c.diSha},  {"三动：", &c.sanDong}, {"五动：", &c.wuDong}};
    for (const auto& [label, names] : sha) {
        t += label;
        appendJoined(t, *names);
        t += "\n";
    }
    t += "\n事项:";
    t += question;
    t += "\n\n";
    return t;
}

}  // namespace norvak::jkj
