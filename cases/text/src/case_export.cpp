#include "cases_text/case_export.h"

#include <cstdlib>

#include "cases_text/case_card.h"
#include "liuren/chart.h"
#include "liuyao/cast.h"
#include "liuyao/hexagram_codes.h"
#include "qimen/chart.h"
#include "qimen/ju.h"
#include "records/case_records.h"

namespace norvak::cases {

using records::CaseRecord;
using Block = cal::Result<std::string>;

namespace {

constexpr char kLf = '\n';

Block refused(std::string why) { return Block::failure(std::move(why)); }

std::string_view branchAt(int i) { return cal::earthlyBranches()[std::size_t(i)]; }

// "甲辰年 丙子月 甲子日 甲子时" of a pillar record.
std::string pillarsPiece(const cal::ChartDateInfo& info) {
    return info[cal::kYearStem] + info[cal::kYearBranch] + "年 " + info[cal::kMonthStem] + info[cal::kMonthBranch] +
           "月 " + info[cal::kDayStem] + info[cal::kDayBranch] + "日 " + info[cal::kHourStem] + info[cal::kHourBranch] +
           "时";
}

cal::Result<cal::ChartDateInfo> pillarRecordOf(std::int64_t epochMs, bool isZiShi) {
    return cal::buildChartDateInfo(cal::fromEpochMs(epochMs), isZiShi);
}

// A 年命 list as the chart pages store it: empty (none) or the method's length. A list of another length
// and one still holding an unchosen 0 give no piece; numbers outside their tables refuse the case.
struct Querent {
    bool male = false;
    int stem = 0;    // 0..9, Qi Men only
    int branch = 0;  // 0..11
};
cal::Result<std::optional<Querent>> querentOf(const std::vector<int>& list, bool withStem) {
    using R = cal::Result<std::optional<Querent>>;
    const std::size_t length = withStem ? 3 : 2;
    if (list.size() != length) return std::optional<Querent>();
    for (int v : list)
        if (v == 0) return std::optional<Querent>();
    Querent q;
    q.male = list[0] == 1;
    if (withStem) {
        if (list[1] < 1 || list[1] > 10) return R::failure("年命的天干超出范围");
        q.stem = list[1] - 1;
    }
    const int branch = list.back();
    if (branch < 1 || branch > 12) return R::failure("年命的地支超出范围");
    q.branch = branch - 1;
    return std::optional<Querent>(q);
}

// The two 年命 pieces and the line end after them. `pillarsFromDry` marks a case cast from given stems
// and branches, which ends its line only when a piece was written; Qi Men always ends it.
struct QuerentPieces {
    bool withStem = false;
    int yearBranch = 0;  // for the 行年 of Da Liu Ren and Liu Yao
    bool lineEndWithoutPiece = true;
};
Block querentPieces(const std::vector<int>& first, const std::vector<int>& second, const QuerentPieces& how) {
    std::string out;
    bool wrote = false;
    const char* labels[2] = {"年命一", "年命二"};
    const std::vector<int>* lists[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        auto q = querentOf(*lists[i], how.withStem);
        if (!q) return refused(q.error());
        if (!q->has_value()) continue;
        const Querent& p = **q;
        out += std::string(" ") + labels[i] + (p.male ? "男" : "女");
        if (how.withStem) {
            out += " " + std::string(cal::heavenlyStems()[std::size_t(p.stem)]) + std::string(branchAt(p.branch)) + " ";
        } else {
            const int xingNian = cal::xingNianBranch(p.male, p.branch, how.yearBranch);
            out += " 本命" + std::string(branchAt(p.branch)) + " 行年" + std::string(branchAt(xingNian)) + " ";
        }
        wrote = true;
    }
    if (wrote || how.lineEndWithoutPiece) out += kLf;
    return out;
}

std::string closing(const CaseRecord& r) { return "占问：" + r.wenShi + kLf + "反馈：" + r.duanYu + kLf + kLf; }

// --- Qi Men -------------------------------------------------------------------------------------------

// The ju text and the method label of a Qi Men case, by its ju method and chosen ju. The ju is the one the
// case's chart was drawn with.
Block qiMenJuPiece(const records::QiMenCaseRecord& rec, const cal::ChartDateInfo& info, const cal::DateTime& moment,
                   bool isZiShi) {
    using qimen::QiMenJuResult;
    const bool chosen = rec.selectJu != 0;
    std::optional<cal::Result<QiMenJuResult>> ju;
    std::string_view label;
    switch (rec.juType) {
        case 0:
            ju = chosen ? qimen::qiMenJuChosen(info, rec.selectJu) : qimen::qiMenJuMaoShan(info, moment);
            label = chosen ? "选局奇门" : "茅山奇门";
            break;
        case 1:
            ju = chosen ? qimen::qiMenJuChosen(info, rec.selectJu) : qimen::qiMenJuZhiRun(info, moment, isZiShi);
            label = chosen ? "选局奇门" : "置润奇门";
            break;
        case 2:
            ju = chosen ? qimen::qiMenJuChosen(info, rec.selectJu) : qimen::qiMenJuChaiBu(info);
            label = chosen ? "选局奇门" : "拆补奇门";
            break;
        case 3:
            ju = qimen::qiMenJuChosen(info, rec.selectJu);
            label = "选局奇门";
            break;
        case 4:
            // 建宗 takes its own ju (a chosen one replaces it), as its chart does.
            ju = qimen::qiMenJuJianZong(info, rec.selectJu);
            label = chosen ? "建宗选局" : "建宗奇门";
            break;
        default: break;  // an unknown method: no ju and no label
    }
    std::string out;
    if (ju) {
        if (!*ju) return refused(ju->error());
        const int n = (*ju)->juNum;
        out += (n > 0 ? "阳遁" : "阴遁") + std::to_string(std::abs(n)) + "局";
    }
    return out + " " + std::string(label);
}

Block qiMenBlock(const CaseRecord& r, std::size_t number, bool isZiShi) {
    // What the 奇门 page refuses to recast is left out, for the reason the page gives.
    const auto rec = qimen::readQiMenCase(r.caseInfo, isZiShi);
    if (!rec) return refused(rec.error());
    const cal::DateTime moment = cal::fromEpochMs(rec->time);
    const auto info = cal::buildChartDateInfo(moment, isZiShi);
    if (!info) return refused(info.error());
    const auto ju = qiMenJuPiece(*rec, *info, moment, isZiShi);
    if (!ju) return ju;
    const auto querents = querentPieces(rec->guazhu1, rec->guazhu2, {true, 0, true});
    if (!querents) return querents;
    const std::string_view plate = rec->panType == 1 ? "转盘" : rec->panType == 2 ? "飞盘" : "";
    std::string_view attach = rec->attachType == 0 ? "寄坤宫" : rec->attachType == 1 ? "阳艮阴坤" : "";
    if (rec->juType == 4) attach = "";
    return std::to_string(number) + "、" + caseMomentText(rec->time) + "，" + *ju + " " + std::string(plate) + " " +
           std::string(attach) + kLf + pillarsPiece(*info) + *querents + closing(r);
}

// The moment of a Da Liu Ren or Liu Yao case: its given pillars, or the pillar record of its time; and the
// year branch its 行年 are counted from.
struct CastMoment {
    std::string given;  // "子年 寅月 甲子日 午时" of a case cast from given stems and branches
    std::optional<cal::ChartDateInfo> info;
    int yearBranch = 0;
};
cal::Result<CastMoment> castMomentOf(bool byPillars, const std::vector<int>& dry, std::int64_t time, bool isZiShi) {
    using R = cal::Result<CastMoment>;
    CastMoment m;
    if (byPillars) {
        const auto given = givenPillarsText(dry);
        if (!given) return R::failure("指定干支无效");
        m.given = *given;
        m.yearBranch = dry[0];
        return m;
    }
    auto built = pillarRecordOf(time, isZiShi);
    if (!built) return R::failure(built.error());
    m.info = *built;
    m.yearBranch = cal::branchIndex((*m.info)[cal::kYearBranch]).value_or(0);
    return m;
}

// --- Da Liu Ren ---------------------------------------------------------------------------------------

Block liuRenBlock(const CaseRecord& r, std::size_t number, bool isZiShi) {
    const auto rec = liuren::readLiuRenCase(r.caseInfo, isZiShi);
    if (!rec) return refused(rec.error());
    const bool byPillars = rec->type == 2;
    const auto moment = castMomentOf(byPillars, rec->dry, rec->time, isZiShi);
    if (!moment) return refused(moment.error());
    std::string out = std::to_string(number) + "、";
    if (byPillars) out += moment->given + "，";
    else if (rec->type == 1 || rec->type == 3 || rec->type == 4) out += caseMomentText(rec->time) + "，";
    out += "月将" + std::string(branchAt(rec->yj)) + " ";
    switch (rec->type) {
        case 1: out += "正时起课"; out += kLf; break;
        case 2: out += "指定干支"; out += kLf; break;
        case 3: out += "活时起课(" + std::string(branchAt(rec->sc)) + ")"; out += kLf; break;
        case 4: out += "指定阳历"; out += kLf; break;
        default: break;
    }
    if (moment->info) out += pillarsPiece(*moment->info);
    const auto querents = querentPieces(rec->guazhu1, rec->guazhu2, {false, moment->yearBranch, !byPillars});
    if (!querents) return querents;
    return out + *querents + closing(r);
}

// --- Liu Yao ------------------------------------------------------------------------------------------

Block liuYaoBlock(const CaseRecord& r, std::size_t number, bool isZiShi) {
    const auto rec = liuyao::readLiuYaoCase(r.caseInfo, isZiShi);
    if (!rec) return refused(rec.error());
    const bool byPillars = rec->timet == 2;
    const auto names = liuyao::liuYaoCaseTitle(*rec);
    if (!names) return refused("卦爻记录无效");
    const auto moment = castMomentOf(byPillars, rec->dry, rec->time, isZiShi);
    if (!moment) return refused(moment.error());
    std::string out = std::to_string(number) + "、";
    if (byPillars) out += moment->given;
    else if (rec->timet == 1) out += caseMomentText(rec->time) + "，";
    out += *names + "，";
    if (rec->type == 1) out += std::string("模拟摇卦") + kLf;
    else if (rec->type == 2) out += std::string("指定起卦") + kLf;
    if (rec->timet == 1) out += pillarsPiece(*moment->info) + "，";
    const auto querents = querentPieces(rec->guazhu1, rec->guazhu2, {false, moment->yearBranch, !byPillars});
    if (!querents) return querents;
    return out + *querents + closing(r);
}

}  // namespace

const std::vector<ExportMethod>& exportMethods() {
    static const std::vector<ExportMethod> methods{
        {records::kLiuYaoCode, "六爻案例", "六爻案例导出"},
        {records::kLiuRenCode, "六壬案例", "六壬案例导出"},
        {records::kQiMenCode, "奇门案例", "奇门案例导出"},
    };
    return methods;
}

const ExportMethod* exportMethodOf(int dataType) {
    for (const auto& m : exportMethods())
        if (m.dataType == dataType) return &m;
    return nullptr;
}

CaseExportText buildCaseExportText(std::string_view userName, const ExportMethod& method,
                                   const std::vector<CaseRecord>& cases, bool isZiShi) {
    CaseExportText out;
    out.text = std::string(userName) + " 用户数据:" + kLf + std::string(method.word) + ":" + kLf + kLf;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CaseRecord& r = cases[i];
        const std::size_t number = out.exported + 1;
        Block block = r.dataType != method.dataType ? refused("不是" + std::string(method.word))
                      : method.dataType == records::kQiMenCode ? qiMenBlock(r, number, isZiShi)
                      : method.dataType == records::kLiuRenCode ? liuRenBlock(r, number, isZiShi)
                                                                : liuYaoBlock(r, number, isZiShi);
        if (!block) {
            out.skipped.push_back({i + 1, r.caseId, r.wenShi, block.error()});
            continue;
        }
        out.text += *block;
        ++out.exported;
    }
    return out;
}

std::string exportFileName(std::string_view word, const cal::DateTime& now) {
    return std::string(word) + "-" + cal::formatDate(now, "yyyy-MM-dd_HH-mm-ss") + ".txt";
}

}  // namespace norvak::cases
