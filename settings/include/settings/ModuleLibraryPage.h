#pragma once
// The module library on screen (the home screen's "模块" entry): one tab per shown module, in the user's
// order, each holding its module page (its tab host, or the calendar). A page is built when its tab is
// first shown and then kept alive, so a half-filled form stays as it was.
#include <functional>
#include <map>

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QStackedWidget;

namespace norvak {
class AppContext;
}

namespace norvak::settingsui {

class LibraryLogic;

// The row of tab labels over the module pages: the chosen one in the primary colour over a bar.
class ModuleTabBar : public QWidget {
    Q_OBJECT
public:
    ModuleTabBar(AppContext& ctx, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    void setTabs(const QStringList& labels, int selected);
    const QStringList& labels() const { return labels_; }
    int selected() const { return selected_; }
    QRect tabRect(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    int tabWidth() const;
    AppContext& ctx_;
    std::function<void(int)> onSelect_;
    QStringList labels_;
    int selected_ = 0;
};

class ModuleLibraryPage : public QWidget {
    Q_OBJECT
public:
    ModuleLibraryPage(AppContext& ctx, LibraryLogic& logic, QWidget* parent = nullptr);

    QStringList tabLabels() const;
    int currentTab() const;
    // Shows the page of tab `index` (built on first show).
    void selectTab(int index);
    QWidget* currentPage() const;
    // The page of module `name` once built, else null.
    QWidget* pageOf(const QString& name) const;
    ModuleTabBar* tabBar() const { return bar_; }

private:
    void syncTabs();

    AppContext& ctx_;
    LibraryLogic& logic_;
    ModuleTabBar* bar_;
    QStackedWidget* stack_;
    std::map<QString, QPointer<QWidget>> pages_;
    QString current_;
};

}  // namespace norvak::settingsui
