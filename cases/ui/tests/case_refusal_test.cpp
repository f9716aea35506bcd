// One check for a stored case: what a chart page refuses to recast, the export leaves out for the same
// reason, and what the page recasts, the export writes. Every reason names what is wrong as the pages name
// their inputs, never by the record's field names.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "bazi_ui/BaZiPageState.h"
#include "cases_text/case_export.h"
#include "jinkoujue_ui/JinKouJuePageState.h"
#include "liuren_ui/LiuRenPageState.h"
#include "liuyao_ui/LiuYaoPageState.h"
#include "meihua_ui/MeiHuaPageState.h"
#include "qimen_ui/QiMenPageState.h"

using namespace norvak;
using norvak::records::Json;

namespace {

// Checks saved cases by damaging a good record one way at a time and comparing what the chart page
// says with what the text export does. A table row holds a method code and a change; the change is
// applied to a fresh valid record, which is then wrapped as a stored case. The first test gives
// that case to both the page and the export, and expects the page's message to be this prefix
// followed by the export's reason. The second test searches each refusal for the record's own
// keys.
constexpr const char* kRefusedPrefix = "案例无法重新排盘：";

// A case of each method that every page recasts (2024-07-10 21:33).
Json validInfo(int code) {
    switch (code) {
        case 1:
            // The time counts milliseconds from 1970: 1720618380000 is 13:33 UTC, which is 21:33
            // at UTC+8.
            return Json::parse(R"({"id":0,"dry":[],"shi":"","time":1720618380000,"type":1,"timet":1,)"
                               R"("yaoarr":[1,1,1,1,1,1],"dyaoarr":[0,0,0,0,0,1],"guazhu1":[],"guazhu2":[]})");
        case 2:
            return Json::parse(R"({"id":0,"sc":0,"yj":5,"dry":[],"shi":"","time":1720618380000,"type":1,"guiren":1,)"
                               R"("paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})");
        case 3:
            // Here the time is itself text, unlike the numbers in the other records, so being text
            // is no fault for code 3. Its spoilt row has to use words that form no number.
            return Json::parse(R"({"dy":1,"id":0,"n1":0,"n2":0,"n3":0,"sc":0,"sg":"1","xg":"1","dyl":[],"shi":"",)"
                               R"("time":"1720618380000","type":1})");
        case 4:
            // The moment stands twice, as a number and in dateStr. The time rows spoil only the
            // number and still expect a refusal, so a good dateStr must not rescue a bad time.
            return Json::parse(R"({"id":0,"ext":{"emptyType":0,"attachType":0},"shi":"","time":1720618380000,)"
                               R"("juType":2,"dateStr":"2024-07-10 21:33:00","guazhu1":[],"guazhu2":[],"panType":1,)"
                               R"("selectJu":0,"horseType":0,"attachType":0})");
        case 5: return Json::parse(R"({"id":0,"xb":"1","shi":"","name":"","time":1720618380000})");
        default:
            // Code 6 lands here, and so would any code outside 1 to 5.
            return Json::parse(R"({"id":0,"df":0,"gr":1,"th":2,"sc":0,"yj":0,"dry":[],"shi":"","time":1720618380000,)"
                               R"("type":1,"guiren":1,"paiban":3,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})");
    }
}

records::CaseRecord storedCase(int code, Json info) {
    records::CaseRecord c;
    // The id and question are the same for every row, so rows differ only in the method code and
    // the record.
    c.caseId = 7;
    c.dataType = code;
    c.wenShi = "问";
    c.caseInfo = std::move(info);
    return c;
}

// What the method's chart page says when it reopens the case (its `CaseSaveFlow::reopen` recast), on a
// page as it opens; nothing when it recasts it.
std::optional<std::string> pageRefusal(const records::CaseRecord& c) {
    constexpr bool kZiShi = false;
    switch (c.dataType) {
        case 1: {
            liuyaoui::LiuYaoPageState s;
            return liuyaoui::applyReopenedCase(s, c, kZiShi);
        }
        case 2: {
            liurenui::LiuRenPageState s;
            return liurenui::applyReopenedCase(s, c, kZiShi, true);
        }
        case 3: {
            meihuaui::MeiHuaPageState s;
            return meihuaui::applyReopenedCase(s, c, {});
        }
        case 4: {
            qimenui::QiMenPageState s;
            // Unlike the other states, this one is set up before the reopen. Its start moment,
            // 2025-01-01 00:00:00, differs from the stored 2024 one.
            qimenui::initQiMenPage(s, {true, 0, 2, std::nullopt}, {2025, 1, 1, 0, 0, 0}, kZiShi);
            return qimenui::applyReopenedCase(s, c, kZiShi);
        }
        case 5: {
            baziui::BaZiPageState s;
            return baziui::applyReopenedBaZiCase(s, c);
        }
        default: {
            jinkouui::JinKouJuePageState s;
            return jinkouui::applyReopenedCase(s, c, {});
        }
    }
}

struct Spoilt {
    int code;
    const char* what;
    // Changes the record in place and may replace it whole, as the "no record" rows do.
    std::function<void(Json&)> spoil;
    // Rows with three values expect a refusal; a row that should still be recast must say false.
    bool refused = true;
};

// The stored cases, spoilt one way each; `refused` false marks those the page still recasts.
const std::vector<Spoilt>& spoiltCases() {
    static const std::vector<Spoilt> rows{
        // 六爻
        {1, "as stored", [](Json&) {}, false},
        {1, "an unknown way of casting", [](Json& j) { j["type"] = 7; }},
        {1, "five lines", [](Json& j) { j["yaoarr"] = Json::array({1, 1, 1, 1, 1}); }},
        {1, "a moving flag of 2", [](Json& j) { j["dyaoarr"] = Json::array({0, 0, 0, 0, 0, 2}); }},
        {1, "given pillars of mixed parity", [](Json& j) {
             j["timet"] = 2;
             j["dry"] = Json::array({0, 0, 1, 0, 0});
         }},
        {1, "a querent branch 13", [](Json& j) { j["guazhu1"] = Json::array({1, 13}); }},
        {1, "the time as text", [](Json& j) { j["time"] = "abc"; }},
        {1, "no time", [](Json& j) { j.erase("time"); }},
        {1, "a time past the calendar", [](Json& j) { j["time"] = 9'000'000'000'000'000LL; }},
        {1, "no record", [](Json& j) { j = "参数"; }},
        // 六壬
        {2, "as stored", [](Json&) {}, false},
        {2, "an unknown way of casting", [](Json& j) { j["type"] = 7; }, false},
        {2, "月将 14", [](Json& j) { j["yj"] = 14; }},
        {2, "活时 -1", [](Json& j) { j["sc"] = -1; }},
        {2, "涉害 3", [](Json& j) { j["shehai"] = 3; }},
        {2, "涉害 as words", [](Json& j) { j["shehai"] = "深"; }},
        {2, "given pillars of mixed parity", [](Json& j) {
             j["type"] = 2;
             j["dry"] = Json::array({0, 0, 1, 0, 0});
         }},
        {2, "a given hour branch 12", [](Json& j) { j["dry"] = Json::array({0, 0, 0, 0, 12}); }},
        {2, "a querent 本命 13", [](Json& j) { j["guazhu2"] = Json::array({1, 13}); }},
        {2, "the time as text", [](Json& j) { j["time"] = "abc"; }},
        {2, "a time past the calendar", [](Json& j) { j["time"] = 9'000'000'000'000LL; }},
        {2, "no record", [](Json& j) { j = nullptr; }},
        // 奇门
        {4, "as stored", [](Json&) {}, false},
        {4, "an unknown 定局", [](Json& j) { j["juType"] = 9; }},
        {4, "定局 -1", [](Json& j) { j["juType"] = -1; }},
        {4, "排布 3", [](Json& j) { j["panType"] = 3; }},
        {4, "自选局 12", [](Json& j) { j["selectJu"] = 12; }},
        {4, "选局 without its ju", [](Json& j) { j["juType"] = 3; }},
        {4, "寄宫 5", [](Json& j) { j["attachType"] = 5; }},
        {4, "寄宫 as text", [](Json& j) { j["ext"] = "寄坤"; }},
        {4, "a querent stem 11", [](Json& j) { j["guazhu1"] = Json::array({1, 11, 1}); }},
        {4, "a querent without its stem", [](Json& j) { j["guazhu2"] = Json::array({1, 0, 1}); }},
        {4, "a querent left unchosen", [](Json& j) { j["guazhu1"] = Json::array({0, 0, 0}); }, false},
        {4, "the time as text", [](Json& j) { j["time"] = "x"; }},
        {4, "a time past the calendar", [](Json& j) { j["time"] = 9'000'000'000'000LL; }},
        {4, "no record", [](Json& j) { j = Json::array(); }},
        // The methods the export does not cover: their reasons alone.
        {3, "as stored", [](Json&) {}, false},
        {3, "the time as a list", [](Json& j) { j["time"] = Json::array({1}); }},
        {3, "the upper trigram as a list", [](Json& j) { j["sg"] = Json::array(); }},
        {3, "moving line 7", [](Json& j) { j["dy"] = 7; }},
        {3, "the time as words", [](Json& j) { j["time"] = "abc"; }},
        {5, "as stored", [](Json&) {}, false},
        {5, "gender as words", [](Json& j) { j["xb"] = "男"; }},
        {5, "no time", [](Json& j) { j.erase("time"); }},
        {6, "as stored", [](Json&) {}, false},
        {6, "月将 12", [](Json& j) { j["yj"] = 12; }},
        {6, "地分 as text", [](Json& j) { j["df"] = "子"; }},
        {6, "no time", [](Json& j) { j.erase("time"); }},
        {6, "a querent branch 12", [](Json& j) { j["guazhu2"] = Json::array({1, 12}); }},
    };
    return rows;
}

records::CaseRecord spoiltCase(const Spoilt& row) {
    // Built anew on each call, so one row's damage can't reach the next row or the other test.
    Json info = validInfo(row.code);
    row.spoil(info);
    return storedCase(row.code, std::move(info));
}

// The field names a stored case of any method holds.
const std::vector<std::string>& recordKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (int code = 1; code <= 6; ++code) {
            // Kept in a named variable because items() refers to the record it walks; called on a
            // temporary, it would outlive it in the loop.
            const Json info = validInfo(code);
            for (const auto& item : info.items()) out.push_back(item.key());
        }
        // The walk above sees top-level keys only, so those inside ext are added by hand. Repeated
        // keys do no harm to a search.
        for (const char* nested : {"emptyType", "attachType"}) out.push_back(nested);
        return out;
    }();
    return keys;
}

// The first record field named in `text` as a word of its own (not inside a longer ASCII word).
std::optional<std::string> namedField(const std::string& text) {
    for (const std::string& key : recordKeys()) {
        // A hit inside a longer word doesn't end the search. For "id" in "void id", the hit at 2
        // follows a letter and is passed over, and the one at 5 is returned.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            // The cast is needed because isalnum is undefined for negative values, which UTF-8
            // bytes can be as char. Bytes of Chinese text don't count as letters in the C locale,
            // so "time" set directly between Chinese characters is still found.
            const auto ascii = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; };
            const bool before = at > 0 && ascii(text[at - 1]);
            const bool after = at + key.size() < text.size() && ascii(text[at + key.size()]);
            if (!before && !after) return key;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(CaseRefusal, WhatAPageRefusesTheExportSkipsForTheSameReason) {
    for (const Spoilt& row : spoiltCases()) {
        const cases::ExportMethod* method = cases::exportMethodOf(row.code);
        // Codes without an export method have nothing to compare; their refusals are still
        // demanded by the next test.
        if (!method) continue;
        SCOPED_TRACE(std::string(method->word) + ": " + row.what);
        const records::CaseRecord c = spoiltCase(row);
        const auto refusal = pageRefusal(c);
        const auto out = cases::buildCaseExportText("u", *method, {c}, false);
        EXPECT_EQ(refusal.has_value(), row.refused) << refusal.value_or("");
        if (!refusal) {
            EXPECT_EQ(out.exported, 1u);
            // The streamed reason is evaluated only when the check fails, so front() isn't called
            // on an empty list.
            EXPECT_TRUE(out.skipped.empty()) << out.skipped.front().reason;
            continue;
        }
        EXPECT_EQ(out.exported, 0u) << out.text;
        // Must stop the test on failure, since the next line reads the first skipped entry.
        ASSERT_EQ(out.skipped.size(), 1u);
        EXPECT_EQ(kRefusedPrefix + out.skipped[0].reason, *refusal);
    }
}

TEST(CaseRefusal, ReasonsNameNoRecordField) {
    for (const Spoilt& row : spoiltCases()) {
        if (!row.refused) continue;
        SCOPED_TRACE(std::to_string(row.code) + ": " + row.what);
        const auto refusal = pageRefusal(spoiltCase(row));
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(namedField(*refusal), std::nullopt) << *refusal;
    }
}
