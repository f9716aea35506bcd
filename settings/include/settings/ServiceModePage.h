#pragma once
// The service mode ("应用服务模式"): whether a module tab opens a cast as a new page (常规模式, 0) or shows
// it in place of its form (对比模式, 1). The tab hosts read it only when they start, so a change is
// stored at once and the application, once the user agrees, persists its preferences and ends.
#include <QPointer>
#include <QWidget>

#include "shell/ui/Overlays.h"

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class RadioRow;
}

namespace norvak::settingsui {

class ServiceModePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuitDelayMs = 1600;

    explicit ServiceModePage(AppContext& ctx, QWidget* parent = nullptr);

    int selectedMode() const { return selected_; }
    ui::RadioRow* radio(int mode) const { return mode == 0 ? normal_ : compare_; }
    // The restart question, while it is open.
    ui::ModalDialog* dialog() const { return dialog_; }

    // The radio of "对比模式" / "常规模式" chosen.
    void switchToCompareMode();
    void switchToNormalMode();

private:
    void switchTo(int mode);
    void select(int mode);
    void saveServiceMode(int mode);
    void quitApp();

    AppContext& ctx_;
    int selected_ = 0;
    ui::RadioRow* normal_ = nullptr;
    ui::RadioRow* compare_ = nullptr;
    QPointer<ui::ModalDialog> dialog_;
};

}  // namespace norvak::settingsui
