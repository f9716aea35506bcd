#include "cases_text/case_card.h"

#include <array>

#include "calendar/calendar.h"
#include "liuyao/hexagram_codes.h"
#include "meihua/chart.h"
#include "meihua/numbers.h"

namespace norvak::cases {

using records::CaseRecord;

namespace {

std::string questionLine(const std::string& wenShi) { return wenShi.empty() ? std::string() : "占问：" + wenShi; }

CaseCard unreadable(const CaseRecord& r) {
    CaseCard c;
    c.summary = std::string(methodWord(r.dataType)) + "案例" + std::string(kUnreadableInputsNote);
    if (r.dataType == records::kMeiHuaCode) {
        c.second = r.wenShi;
        c.third = r.duanYu;
    } else {
        c.second = questionLine(r.wenShi);
    }
    c.readable = false;
    return c;
}

// The moment part of a Liu Yao or Da Liu Ren summary: the clock moment, the given pillars, or nothing.
std::optional<std::string> momentPart(bool byClock, bool byPillars, std::int64_t time, const std::vector<int>& dry) {
    if (byClock) return caseMomentText(time);
    if (byPillars) return givenPillarsText(dry);
    return std::string();
}

std::optional<CaseCard> liuYaoCard(const CaseRecord& r) {
    const auto rec = records::LiuYaoCaseRecord::fromJson(r.caseInfo);
    if (!rec) return std::nullopt;
    const auto moment = momentPart(rec->timet == 1, rec->timet == 2, rec->time, rec->dry);
    const auto names = liuyao::liuYaoCaseTitle(*rec);
    if (!moment || !names) return std::nullopt;
    return CaseCard{*moment + " " + *names, questionLine(r.wenShi), "", true};
}

std::optional<CaseCard> liuRenCard(const CaseRecord& r) {
    const auto rec = records::LiuRenCaseRecord::fromJson(r.caseInfo);
    if (!rec) return std::nullopt;
    const bool byClock = rec->type == 1 || rec->type == 3 || rec->type == 4;
    const auto moment = momentPart(byClock, rec->type == 2, rec->time, rec->dry);
    if (!moment) return std::nullopt;
    return CaseCard{*moment, questionLine(r.wenShi), "", true};
}

std::optional<CaseCard> meiHuaCard(const CaseRecord& r) {
    const auto rec = records::MeiHuaCaseRecord::fromJson(r.caseInfo);
    if (!rec) return std::nullopt;
    auto title = meiHuaCaseTitle(*rec);
    if (!title) return std::nullopt;
    return CaseCard{std::move(*title), r.wenShi, r.duanYu, true};
}

std::optional<CaseCard> qiMenCard(const CaseRecord& r) {
    const auto rec = records::QiMenCaseRecord::fromJson(r.caseInfo);
    if (!rec) return std::nullopt;
    return CaseCard{caseMomentText(rec->time), questionLine(r.wenShi), "", true};
}

}  // namespace

std::string_view methodWord(int dataType) {
    static constexpr std::array<std::string_view, 7> words{"笔记", "六爻", "六壬", "梅花", "奇门", "八字", "金口"};
    return dataType >= 0 && dataType < int(words.size()) ? words[std::size_t(dataType)] : std::string_view();
}

std::string caseMomentText(std::int64_t epochMs) { return cal::formatDate(cal::fromEpochMs(epochMs), "yyyy-MM-dd HH:mm"); }

std::optional<std::string> givenPillarsText(const std::vector<int>& dry) {
    if (dry.size() != 5) return std::nullopt;
    const auto& stems = cal::heavenlyStems();
    const auto& branches = cal::earthlyBranches();
    for (std::size_t i : {0u, 1u, 3u, 4u})
        if (dry[i] < 0 || dry[i] >= int(branches.size())) return std::nullopt;
    if (dry[2] < 0 || dry[2] >= int(stems.size())) return std::nullopt;
    auto branch = [&](std::size_t i) { return std::string(branches[std::size_t(dry[i])]); };
    return branch(0) + "年 " + branch(1) + "月 " + std::string(stems[std::size_t(dry[2])]) + branch(3) + "日 " +
           branch(4) + "时";
}

std::optional<std::string> meiHuaCaseTitle(const records::MeiHuaCaseRecord& record) {
    int upper = 1, lower = 1, moving = 1;
    std::array<int, 6> marks{};
    if (meihua::isMeiHuaCastType(record.type)) {
        const auto cast = meihua::meiHuaRequestOfCase(record);
        if (!cast) return std::nullopt;
        if (record.type == meihua::kCastByTime) {
            const auto numbers = meihua::meiHuaTimeNumbers(cast->dateTime);
            if (!numbers) return std::nullopt;
            upper = numbers->sg;
            lower = numbers->xg;
            moving = numbers->dy;
        } else {
            upper = cast->sgVal;
            lower = cast->xgVal;
            moving = cast->bVal;
            // A self-chosen cast without one moving line moves the lines it marked.
            if (moving <= 0 && record.type == meihua::kCastSelfSelect)
                for (std::size_t i = 0; i < marks.size() && i < cast->dlVal.size(); ++i) marks[i] = cast->dlVal[i];
        }
    }
    const auto mainCode = liuyao::hexagramCode(upper, lower);
    const auto changedCode = liuyao::changedHexagramCode(upper, lower, moving, marks);
    if (!mainCode || !changedCode) return std::nullopt;
    const auto mainName = meihua::meiHuaHexagramName(*mainCode);
    const auto changedName = meihua::meiHuaHexagramName(*changedCode);
    if (!mainName || !changedName) return std::nullopt;
    return std::string(meihua::meiHuaModeName(record.type)) + " " + std::string(*mainName) + "之" +
           std::string(*changedName);
}

CaseCard buildCaseCard(const CaseRecord& r) {
    std::optional<CaseCard> card;
    switch (r.dataType) {
        case records::kLiuYaoCode: card = liuYaoCard(r); break;
        case records::kLiuRenCode: card = liuRenCard(r); break;
        case records::kMeiHuaCode: card = meiHuaCard(r); break;
        case records::kQiMenCode: card = qiMenCard(r); break;
        default: return CaseCard{r.wenShi, r.duanYu, "", true};
    }
    return card ? std::move(*card) : unreadable(r);
}

}  // namespace norvak::cases
