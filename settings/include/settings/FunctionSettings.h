#pragma once
// The function settings ("功能设置"): one switch or choice per setting, grouped by method, each stored the
// moment it changes. `FunctionSettings` holds what the page shows and writes the preferences;
// `FunctionSettingsPage` draws it.
#include <optional>
#include <string_view>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "shell/SettingsKeys.h"

namespace norvak {
class AppContext;
class AppPreferences;
}  // namespace norvak

namespace norvak::ui {
class ToggleSwitch;
class AppButton;
}  // namespace norvak::ui

namespace norvak::settingsui {

enum class RowKind {
    Switch,       // a bool key
    Choice,       // an int key shown as the text of its value
    ServiceMode,  // the stored service mode, opens the service mode page
    ColourLink,   // opens the trigram colour page
};

struct FunctionRow {
    const char* section;
    const char* label;
    RowKind kind;
    settings::BoolKey switchKey{};   // a switch row's key and default
    settings::IntKey choiceKey{};    // a choice or service-mode row's key and default
    std::vector<const char*> choices;  // the text of stored value i
    // The older switch that held this choice before it had several values: read when the key itself is
    // absent, off as 0 and on as 1.
    std::optional<settings::BoolKey> olderSwitch;
    // The switch that may not be on together with this one.
    std::string_view excludes;

    // The row's key; "" for the link row.
    std::string_view key() const { return kind == RowKind::Switch ? switchKey.key : choiceKey.key; }
};

// The rows, in the order of the page.
const std::vector<FunctionRow>& functionRows();
// The row of `key` (the label for the row without a key), or -1.
int functionRowOf(std::string_view key);
// The sections' titles in order.
QStringList functionSections();

// The service mode as the page names it: 1 "对比模式", any other value "常规模式", which is how the
// module tab hosts act on it (a stored 2 casts as the regular mode does).
QString serviceModeText(int mode);

class FunctionSettings {
public:
    // `functionSettingsInit`: reads every row once.
    explicit FunctionSettings(AppPreferences& prefs);

    bool switchValue(int row) const { return switches_[std::size_t(row)]; }
    // The text of a choice row's value; "" for a value without a text.
    QString choiceText(int row) const { return choiceTexts_[std::size_t(row)]; }
    // Read afresh on every call: the service mode page changes it while this page stays open.
    QString serviceModeText() const;

    // A switch changed by the user: stored at once; turning on one of an exclusive pair first turns the
    // other off (on the page and in the store).
    void changeSwitch(int row, bool on);
    // A choice picked from the row's menu: stored, and its text shown.
    void pickChoice(int row, int value);

private:
    AppPreferences& prefs_;
    std::vector<bool> switches_;
    std::vector<QString> choiceTexts_;
};

class FunctionSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit FunctionSettingsPage(AppContext& ctx, QWidget* parent = nullptr);

    const FunctionSettings& state() const { return state_; }
    ui::ToggleSwitch* switchOf(std::string_view key) const;
    ui::AppButton* choiceButtonOf(std::string_view key) const;
    QString choiceButtonText(std::string_view key) const;
    QString serviceModeShown() const;
    // The menu of the choice row last opened (null when none is open).
    QMenu* openMenu() const { return menu_; }
    // Opens the menu of a choice row under its button.
    QMenu* openChoiceMenu(int row);
    QWidget* rowOf(std::string_view key) const;

private:
    QWidget* buildRow(int row, QWidget* parent, bool first, bool last);
    void refreshRow(int row);

    AppContext& ctx_;
    FunctionSettings state_;
    std::vector<QWidget*> rows_;
    std::vector<ui::ToggleSwitch*> switches_;
    std::vector<ui::AppButton*> choiceButtons_;
    QWidget* serviceValue_ = nullptr;
    QPointer<QMenu> menu_;
};

}  // namespace norvak::settingsui
