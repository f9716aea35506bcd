/*
 * Stores the texts of case saves that could not be finished, per account and case id, as one JSON
 * object in the preferences, and reads them back when a case is opened again. Reading goes from
 * the stored object through the account's entry down to each save and pair of texts, and a fault
 * at a lower level voids the whole entry. Writing rebuilds the account's entry from what was read
 * and puts the whole object back. It trims lists to the same limits the reader checks, so the two
 * must change together.
 */
#include "cases/KeptCaseTexts.h"

#include <charconv>

#include "shell/AppPreferences.h"

namespace norvak::cases {

namespace {

using Json = records::Json;

std::optional<std::pair<std::string, std::string>> textsOf(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto q = j.find("wenShi"), d = j.find("duanYu");
    if (q == j.end() || d == j.end() || !q->is_string() || !d->is_string()) return std::nullopt;
    return std::make_pair(q->get<std::string>(), d->get<std::string>());
}

Json textsJson(const std::string& q, const std::string& d) { return Json{{"wenShi", q}, {"duanYu", d}}; }

// The whole key must be a positive decimal number: "42" gives 42, while "42x", "0", "-3" and an
// empty key give nothing.
std::optional<std::int64_t> caseIdOf(const std::string& key) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (ec != std::errc() || end != key.data() + key.size() || id <= 0) return std::nullopt;
    return id;
}

// The account's entry, read whole: one case, one save or one text out of shape and it holds nothing.
std::optional<std::map<std::int64_t, std::vector<KeptSave>>> readAccount(const Json& all, const std::string& account) {
    const auto it = all.find(account);
    // An account with nothing stored is a valid empty result, unlike an entry out of shape, though
    // both callers turn either into an empty map.
    if (it == all.end()) return std::map<std::int64_t, std::vector<KeptSave>>{};
    if (!it->is_object() || it->size() > KeptCaseTexts::kMaxCases) return std::nullopt;
    std::map<std::int64_t, std::vector<KeptSave>> out;
    for (const auto& [key, saves] : it->items()) {
        const auto id = caseIdOf(key);
        // An empty list counts as out of shape because put removes a case left without saves and
        // does not store an empty list for it.
        if (!id || !saves.is_array() || saves.empty() || saves.size() > KeptCaseTexts::kMaxSavesPerCase) return std::nullopt;
        for (const Json& s : saves) {
            auto save = KeptCaseTexts::fromJson(s);
            if (!save) return std::nullopt;
            out[*id].push_back(std::move(*save));
        }
    }
    return out;
}

}  // namespace

Json KeptCaseTexts::toJson(const KeptSave& s) {
    Json j = textsJson(s.question, s.judgement);
    if (s.base) j["base"] = textsJson(s.base->first, s.base->second);
    Json sent = Json::array();
    for (const auto& [q, d] : s.sent) sent.push_back(textsJson(q, d));
    j["sent"] = std::move(sent);
    j["questionName"] = s.questionName.toStdString();
    j["judgementName"] = s.judgementName.toStdString();
    return j;
}

std::optional<KeptSave> KeptCaseTexts::fromJson(const Json& j) {
    const auto texts = textsOf(j);
    if (!texts) return std::nullopt;
    KeptSave s;
    s.question = texts->first;
    s.judgement = texts->second;
    // A save may lack a base, which stays unset here and makes differing texts a clash when
    // merged; a base that is present but malformed rejects the save.
    if (const auto b = j.find("base"); b != j.end()) {
        s.base = textsOf(*b);
        if (!s.base) return std::nullopt;
    }
    const auto sent = j.find("sent");
    if (sent == j.end() || !sent->is_array() || sent->size() > kMaxSent) return std::nullopt;
    for (const Json& t : *sent) {
        auto one = textsOf(t);
        if (!one) return std::nullopt;
        s.sent.push_back(std::move(*one));
    }
    for (auto [key, name] : {std::pair{"questionName", &s.questionName}, std::pair{"judgementName", &s.judgementName}}) {
        const auto n = j.find(key);
        // The limit counts UTF-8 bytes, not characters: ten characters of three bytes each (30)
        // pass, eleven (33) do not.
        if (n == j.end() || !n->is_string() || n->get<std::string>().empty() || n->get<std::string>().size() > 32)
            return std::nullopt;
        *name = QString::fromStdString(n->get<std::string>());
    }
    return s;
}

std::map<std::int64_t, std::vector<KeptSave>> KeptCaseTexts::all(const std::string& account) const {
    if (account.empty()) return {};
    return readAccount(prefs_.getJsonObject(kKey), account).value_or(std::map<std::int64_t, std::vector<KeptSave>>{});
}

std::vector<KeptSave> KeptCaseTexts::of(const std::string& account, std::int64_t caseId) const {
    auto kept = all(account);
    const auto it = kept.find(caseId);
    return it == kept.end() ? std::vector<KeptSave>{} : it->second;
}

void KeptCaseTexts::put(const std::string& account, std::int64_t caseId, const std::vector<KeptSave>& saves) {
    if (account.empty() || caseId <= 0) return;
    Json stored = prefs_.getJsonObject(kKey);
    // An entry that cannot be read counts as empty, so storing saves replaces it whole.
    auto kept = readAccount(stored, account).value_or(std::map<std::int64_t, std::vector<KeptSave>>{});
    if (saves.empty()) {
        // With nothing to remove, the preferences are not written.
        if (!kept.erase(caseId)) return;
    } else {
        std::vector<KeptSave> newest = saves;
        if (newest.size() > kMaxSavesPerCase)
            newest.erase(newest.begin(), newest.end() - std::ptrdiff_t(kMaxSavesPerCase));
        for (KeptSave& s : newest)
            if (s.sent.size() > kMaxSent) s.sent.erase(s.sent.begin(), s.sent.end() - std::ptrdiff_t(kMaxSent));
        kept[caseId] = std::move(newest);
        // The oldest cases make room: the lowest ids, which were made first.
        while (kept.size() > kMaxCases) kept.erase(kept.begin());
    }
    Json mine = Json::object();
    for (const auto& [id, list] : kept) {
        Json arr = Json::array();
        for (const KeptSave& s : list) arr.push_back(toJson(s));
        mine[std::to_string(id)] = std::move(arr);
    }
    if (mine.empty())
        stored.erase(account);
    else
        stored[account] = std::move(mine);
    // The other accounts' entries go back as they were read, since only this account's key in the
    // object was changed.
    prefs_.prefsSetJson(kKey, stored);
}

}  // namespace norvak::cases
