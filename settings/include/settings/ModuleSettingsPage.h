#pragma once
// The module settings ("模块设置"): the modules of the library in the user's order, each with a switch that
// shows or hides it and a handle that drags it to another place. Every change is stored at once; "完成"
// offers to end the application so that the next start uses the new arrangement.
#include <functional>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class ModalDialog;
class ToggleSwitch;
}  // namespace norvak::ui

namespace norvak::settingsui {

class LibraryLogic;
class ModuleSettingsRow;

// A vertical list whose rows move by dragging their handle: the dragged row follows the pointer and the
// others make room where it would land. A drop reports (old index, new index) with the new index counted
// before the row leaves its old place, so a move to the end of n rows reports n.
class ModuleReorderList : public QWidget {
    Q_OBJECT
public:
    ModuleReorderList(AppContext& ctx, QWidget* parent = nullptr);
    void setRows(std::vector<QWidget*> rows);
    const std::vector<QWidget*>& rows() const { return rows_; }
    std::function<void(int oldIndex, int newIndex)> onReorder;

    // The drag of a row's handle, in this list's coordinates.
    void beginDrag(QWidget* row, int y);
    void dragTo(int y);
    void endDrag();
    bool dragging() const { return dragged_ >= 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int rowHeight() const;
    int gap() const;
    int slotOf(int top) const;
    void place();

    AppContext& ctx_;
    std::vector<QWidget*> rows_;
    int dragged_ = -1;
    int pressOffset_ = 0;
    int dragTop_ = 0;
};

class ModuleSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuitDelayMs = 300;

    explicit ModuleSettingsPage(AppContext& ctx, QWidget* parent = nullptr);

    // The module names in the order shown.
    QStringList rowNames() const;
    ModuleSettingsRow* rowNamed(const QString& name) const;
    ModuleReorderList* list() const { return list_; }
    LibraryLogic& logic() const { return logic_; }

    // A row dropped at a new place (new index counted before the row left its old place).
    void onModuleReorder(int oldIndex, int newIndex);
    // "完成" pressed: the restart question.
    ui::ModalDialog* confirmModuleRestart();

private:
    AppContext& ctx_;
    LibraryLogic& logic_;
    std::vector<ModuleSettingsRow*> rowByName_;  // by default index
    std::vector<ModuleSettingsRow*> rows_;       // in display order
    ModuleReorderList* list_;
};

class ModuleSettingsRow : public QWidget {
    Q_OBJECT
public:
    ModuleSettingsRow(AppContext& ctx, LibraryLogic& logic, const QString& name, int defaultIndex,
                      ModuleReorderList* list, QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    int defaultIndex() const { return defaultIndex_; }
    bool isShown() const { return visible_; }
    ui::ToggleSwitch* visibilitySwitch() const { return switch_; }
    QWidget* dragHandle() const { return handle_; }

    // `onModuleToggle`: the switch asked for `value`; hiding the last shown module is refused.
    void onModuleToggle(bool value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    LibraryLogic& logic_;
    QString name_;
    int defaultIndex_;
    bool visible_ = true;
    ui::ToggleSwitch* switch_;
    QWidget* handle_;
};

}  // namespace norvak::settingsui
