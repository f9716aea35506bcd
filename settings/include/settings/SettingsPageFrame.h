#pragma once
// What the settings pages share: the title bar whose back button closes the page, over a scrolling
// column of a readable width on the page colour of the theme, holding titled groups of rows with rounded
// outer corners.
#include <QString>

#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

class QVBoxLayout;
class QWidget;

namespace norvak {
class AppContext;
}

namespace norvak::settingsui {

class SettingsPageFrame {
public:
    // Lays `page` out (it has no layout yet); the column is `columnWidth` units wide at most.
    SettingsPageFrame(AppContext& ctx, QWidget* page, const QString& title, double columnWidth = 720);

    ui::TitleBar* titleBar() const { return titleBar_; }
    // The column inside the scroll area, for content of the page's own.
    QVBoxLayout* column() const { return column_; }
    // A titled group (no title when empty): returns the box whose vertical layout takes the rows.
    QWidget* addGroup(const QString& title);
    // Ends the column: what follows the last group is empty room.
    void finish();

private:
    AppContext& ctx_;
    QWidget* page_;
    ui::TitleBar* titleBar_;
    QVBoxLayout* column_;
};

// The box of a row inside a group: the group colour, rounded where the group's outer corners are.
ui::BoxDecoration groupRowDecoration(AppContext& ctx, bool first, bool last, double radius = 10);
// The colour of the groups' rows (the list dividers' colour, so that a group reads as one box).
QColor groupRowColor(AppContext& ctx);
// The "提示" question of the settings pages: `message`, then "取消", which closes it and runs `onCancel`,
// and `confirmText`, which runs `onConfirm` with the dialog (to close it or leave it open).
ui::ModalDialog* askHint(QWidget* page, AppContext& ctx, const QString& objectName, const QString& message,
                         const QString& confirmText, std::function<void(ui::ModalDialog&)> onConfirm,
                         bool barrierDismissible = true, std::function<void()> onCancel = {});
// A text button of the title bar ("完成", "恢复默认").
ui::AppButton* titleBarTextButton(AppContext& ctx, const QString& text, std::function<void()> onPressed);

}  // namespace norvak::settingsui
