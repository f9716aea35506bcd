#pragma once
// The module library: the user's arrangement of the eight method modules (which are shown and in which
// order), kept under "tabArrStorageV2" as a JSON list of [name, index, sortTag, visible], and the labels
// of the visible module tabs built from it. The home screen's "模块" entry shows those tabs; the module
// settings page edits the arrangement.
#include <cstdint>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace norvak {
class AppContext;
class AppPreferences;
}  // namespace norvak

namespace norvak::settingsui {

// One module of the arrangement.
struct ModuleEntry {
    QString name;              // one of the eight module names
    int index = 0;             // its place in the default list (0 … 7); never changed
    std::int64_t sortTag = 0;  // its position in the user's order, 0 first
    int visible = 1;           // 1 shown, 0 hidden

    nlohmann::ordered_json toJson() const;  // [name, index, sortTag, visible]
    friend bool operator==(const ModuleEntry&, const ModuleEntry&) = default;
};

// `moduleListDefaults`: 日历 梅花 六壬 奇门 六爻 八字 金口 紫微, in that order, all shown.
const std::vector<ModuleEntry>& moduleListDefaults();

// A stored arrangement checked whole: nullopt unless it is a non-empty list whose every element is a
// list of at least four values — a module name of the eight, an index 0 … 7, a sortTag that is an
// integer (or the text of a decimal integer), a visible value 0 or 1 — with no name twice and at least
// one module shown. Values past the fourth are ignored.
std::optional<std::vector<ModuleEntry>> parseModuleList(const nlohmann::ordered_json& stored);

class LibraryLogic : public QObject {
    Q_OBJECT
public:
    explicit LibraryLogic(AppPreferences& prefs, QObject* parent = nullptr);

    // The registered instance; the first call registers one and runs its start step.
    static LibraryLogic& of(AppContext& ctx);

    // `onInitLibraryLogic`: reads the stored arrangement (the defaults when it is absent, empty or fails
    // the check) and builds the visible tabs.
    void onInitLibraryLogic();
    // True when a stored arrangement was found unusable at start and the defaults took its place (until
    // the list is stored again).
    bool storedListRejected() const { return storedListRejected_; }

    // The working list, shared with the module settings page (which sorts and edits it in place).
    std::vector<ModuleEntry>& moduleList() { return moduleList_; }
    const std::vector<ModuleEntry>& moduleList() const { return moduleList_; }
    // The labels of the shown modules, in the user's order.
    const QStringList& visibleTabs() const { return visibleTabs_; }

    // `buildHomeModuleTabs`: sorts `moduleList` in place by sortTag and rebuilds `visibleTabs`.
    void buildHomeModuleTabs();
    // `setModuleSortTag` / `setModuleVisible`: change the named entry, store the list, rebuild the tabs.
    void setModuleSortTag(const QString& name, std::int64_t tag);
    void setModuleVisible(const QString& name, bool visible);
    std::int64_t moduleSortTagOf(const QString& name) const;
    bool isModuleVisible(const QString& name) const;
    int visibleCount() const;

    // `saveModuleList`: writes the list, in its current order, under "tabArrStorageV2".
    bool saveModuleList();

    // The stored text of a list (Chinese written as it is).
    static std::string encode(const std::vector<ModuleEntry>& list);

signals:
    // After every change of the list or the visible tabs.
    void changed();

private:
    ModuleEntry* entryNamed(const QString& name);
    const ModuleEntry* entryNamed(const QString& name) const;

    AppPreferences& prefs_;
    std::vector<ModuleEntry> moduleList_;
    QStringList visibleTabs_;
    bool storedListRejected_ = false;
};

// `compareModuleSortTag`: a's sortTag minus b's.
std::int64_t compareModuleSortTag(const ModuleEntry& a, const ModuleEntry& b);

}  // namespace norvak::settingsui
