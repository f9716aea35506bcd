#include "settings/LibraryLogic.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"

namespace norvak::settingsui {

using Json = nlohmann::ordered_json;

nlohmann::ordered_json ModuleEntry::toJson() const {
    return Json::array({name.toStdString(), index, sortTag, visible});
}

const std::vector<ModuleEntry>& moduleListDefaults() {
    static const std::vector<ModuleEntry> list = [] {
        std::vector<ModuleEntry> l;
        int i = 0;
        for (const char* name : {"日历", "梅花", "六壬", "奇门", "六爻", "八字", "金口", "紫微"}) {
            l.push_back({QString::fromUtf8(name), i, i, 1});
            ++i;
        }
        return l;
    }();
    return list;
}

namespace {

// A number as the arrangement stores it: a JSON integer, or a text holding a decimal integer (sortTags
// are ordered through their text form, so "3" is 3). Anything else is no number.
std::optional<std::int64_t> storedInteger(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        return v.get<std::int64_t>();
    }
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return out;
}

std::optional<ModuleEntry> parseEntry(const Json& e) {
    if (!e.is_array() || e.size() < 4 || !e[0].is_string()) return std::nullopt;
    const QString name = QString::fromStdString(e[0].get<std::string>());
    const auto& defaults = moduleListDefaults();
    if (std::none_of(defaults.begin(), defaults.end(), [&](const ModuleEntry& d) { return d.name == name; }))
        return std::nullopt;
    auto index = storedInteger(e[1]);
    auto tag = storedInteger(e[2]);
    auto visible = storedInteger(e[3]);
    if (!index || *index < 0 || *index >= std::int64_t(defaults.size())) return std::nullopt;
    if (!tag || !visible || (*visible != 0 && *visible != 1)) return std::nullopt;
    return ModuleEntry{name, int(*index), *tag, int(*visible)};
}

}  // namespace

std::optional<std::vector<ModuleEntry>> parseModuleList(const Json& stored) {
    if (!stored.is_array() || stored.empty()) return std::nullopt;
    std::vector<ModuleEntry> list;
    std::set<QString> names;
    bool anyShown = false;
    for (const Json& e : stored) {
        auto entry = parseEntry(e);
        if (!entry || !names.insert(entry->name).second) return std::nullopt;
        anyShown = anyShown || entry->visible == 1;
        list.push_back(std::move(*entry));
    }
    if (!anyShown) return std::nullopt;
    return list;
}

std::int64_t compareModuleSortTag(const ModuleEntry& a, const ModuleEntry& b) { return a.sortTag - b.sortTag; }

LibraryLogic::LibraryLogic(AppPreferences& prefs, QObject* parent)
    : QObject(parent), prefs_(prefs), moduleList_(moduleListDefaults()) {}

LibraryLogic& LibraryLogic::of(AppContext& ctx) {
    if (auto* logic = ctx.find<LibraryLogic>()) return *logic;
    auto& logic = ctx.put(std::make_shared<LibraryLogic>(ctx.preferences()));
    logic.onInitLibraryLogic();
    return logic;
}

void LibraryLogic::onInitLibraryLogic() {
    const auto stored = prefs_.getJson(settings::tabArrStorageV2.key);
    debugLog("LibraryLogic onInit " + (stored ? stored->dump() : std::string("[]")));
    storedListRejected_ = false;
    // An absent key or an empty list keeps the defaults; anything unusable does too, and says so once.
    if (stored && !(stored->is_array() && stored->empty())) {
        if (auto list = parseModuleList(*stored)) moduleList_ = std::move(*list);
        else storedListRejected_ = true;
    } else if (!stored && prefs_.contains(settings::tabArrStorageV2.key)) {
        storedListRejected_ = true;
    }
    if (storedListRejected_) {
        moduleList_ = moduleListDefaults();
        debugLog("LibraryLogic: stored module list unusable, defaults used");
    }
    buildHomeModuleTabs();
}

void LibraryLogic::buildHomeModuleTabs() {
    std::stable_sort(moduleList_.begin(), moduleList_.end(),
                     [](const ModuleEntry& a, const ModuleEntry& b) { return compareModuleSortTag(a, b) < 0; });
    QStringList tabs;
    for (const ModuleEntry& e : moduleList_)
        if (e.visible == 1) tabs << e.name;
    visibleTabs_ = tabs;
    emit changed();
}

// As the arrangement has always been looked up: the last entry of that name, else the first entry.
ModuleEntry* LibraryLogic::entryNamed(const QString& name) {
    return const_cast<ModuleEntry*>(std::as_const(*this).entryNamed(name));
}

const ModuleEntry* LibraryLogic::entryNamed(const QString& name) const {
    if (moduleList_.empty()) return nullptr;
    for (auto it = moduleList_.rbegin(); it != moduleList_.rend(); ++it)
        if (it->name == name) return &*it;
    return &moduleList_.front();
}

void LibraryLogic::setModuleSortTag(const QString& name, std::int64_t tag) {
    ModuleEntry* e = entryNamed(name);
    if (!e) return;
    e->sortTag = tag;
    saveModuleList();
    emit changed();
    buildHomeModuleTabs();
}

void LibraryLogic::setModuleVisible(const QString& name, bool visible) {
    ModuleEntry* e = entryNamed(name);
    if (!e) return;
    e->visible = visible ? 1 : 0;
    saveModuleList();
    emit changed();
    buildHomeModuleTabs();
}

std::int64_t LibraryLogic::moduleSortTagOf(const QString& name) const {
    const ModuleEntry* e = entryNamed(name);
    return e ? e->sortTag : 0;
}

bool LibraryLogic::isModuleVisible(const QString& name) const {
    const ModuleEntry* e = entryNamed(name);
    return e && e->visible == 1;
}

int LibraryLogic::visibleCount() const {
    return int(std::count_if(moduleList_.begin(), moduleList_.end(), [](const ModuleEntry& e) { return e.visible == 1; }));
}

std::string LibraryLogic::encode(const std::vector<ModuleEntry>& list) {
    Json arr = Json::array();
    for (const ModuleEntry& e : list) arr.push_back(e.toJson());
    return arr.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool LibraryLogic::saveModuleList() {
    storedListRejected_ = false;  // what is stored from now on is this list
    return prefs_.prefsSetString(settings::tabArrStorageV2.key, encode(moduleList_));
}

}  // namespace norvak::settingsui
