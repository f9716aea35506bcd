#pragma once
// The desktop main screen ("/home"): a fixed navigation column on the left, the page of the selected
// entry on the right. Six entries are the fixed ones of the desktop; the seventh, "模块", shows the module
// library's tabs, the only way to the modules that have no entry of their own (梅花, 八字, 金口 …). The
// pages are built when first shown and then kept alive, so a half-filled form or a scrolled list stays
// as it was while the user switches entries.
#include <array>
#include <functional>

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace norvak {
class AppContext;
}

namespace norvak::ui {

class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntryCount = 7;
    static constexpr int kModuleLibraryEntry = 6;
    // The entry labels, in order: 账号 六爻 六壬 奇门 案例 日历 模块.
    static const std::array<QString, kEntryCount>& entryLabels();

    // `checkLogin` is the sign-in check sent on every entry tap (its reply is ignored: an expired
    // sign-in is handled by the server client). The server module supplies it; empty: none.
    using LoginCheck = std::function<void(QObject* receiver)>;
    static void setLoginCheck(AppContext& ctx, LoginCheck check);

    explicit HomePage(AppContext& ctx, QWidget* parent = nullptr);

    int selectedIndex() const { return selectedIndex_; }
    // `onHomeNavTap`: starts the sign-in check, then shows the entry's page at once.
    void onHomeNavTap(int index);
    // The page of entry `index`, or nullptr when it has not been shown yet.
    QWidget* entryPage(int index) const { return pages_[std::size_t(index)]; }
    QWidget* navEntry(int index) const;
    int loginChecksSent() const { return loginChecks_; }

private:
    QWidget* buildEntryPage(int index);
    void showEntry(int index);
    void refreshEntries();

    AppContext& ctx_;
    QStackedWidget* stack_;
    std::array<QPointer<QWidget>, kEntryCount> pages_{};
    std::array<QLabel*, kEntryCount> entries_{};
    int selectedIndex_ = 0;
    int loginChecks_ = 0;
};

}  // namespace norvak::ui
