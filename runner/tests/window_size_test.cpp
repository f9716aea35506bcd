// The whole application in its window, resized as a user would (maximised, then back): the home screen's
// pages follow the window, keep what the user chose, and cut no text. Screenshots go to
// NORVAK_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "MainWindow.h"
#include "QtPlatform.h"
#include "TestFiles.h"
#include "TextFit.h"
#include "app/AppMain.h"
#include "settings/ModuleLibraryPage.h"
#include "shell/ui/ModuleTabHost.h"
#include "SignedInPreferences.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"
#include "EventWait.h"

using norvak::testing::cutTexts;
using norvak::ui::RadioRow;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

void shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + "/" + name);
}

struct App {
    QTemporaryDir dir;
    std::unique_ptr<norvak::MainWindow> window;
    std::unique_ptr<norvak::QtPlatform> platform;

    explicit App(const QByteArray& morePreferences = {}) {
        norvak::test::writeFile(dir.filePath("preferences.json"), norvak::test::signedInPreferences(morePreferences));
        window = std::make_unique<norvak::MainWindow>();
        platform = std::make_unique<norvak::QtPlatform>(window.get(), dir.filePath("preferences.json"));
        norvak::appMain(platform->services(), window->hostView());
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
        while (!window->findChild<QStackedWidget*>(QStringLiteral("homePages")) && !deadline.hasExpired())
            QTest::qWait(10);
        settle();
    }
    ~App() { window.reset(); }  // the App's pages go before the services they borrow

    QWidget* openEntry(int index) {
        auto* entry = window->findChild<QLabel*>(QStringLiteral("homeEntry%1").arg(index));
        if (!entry) return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        settle();
        auto* pages = window->findChild<QStackedWidget*>(QStringLiteral("homePages"));
        return pages ? pages->currentWidget() : nullptr;
    }
    void resize(int w, int h) {
        window->resize(w, h);
        settle();
    }
};

}  // namespace

TEST(WindowSize, HomePagesFollowTheWindowAndKeepWhatWasChosen) {
    App app;
    ASSERT_EQ(app.window->size(), QSize(1280, 768));
    // No server answers here: opening the calendar and the forms says nothing of it.
    QStringList toasts;
    norvak::ui::setToastObserver([&](const QString& t) { toasts << t; });

    QWidget* calendar = app.openEntry(5);
    ASSERT_TRUE(calendar);
    QWidget* liuren = app.openEntry(2);
    ASSERT_TRUE(liuren);
    // A choice on the Da Liu Ren page that must survive the resizes.
    RadioRow* choice = nullptr;
    for (RadioRow* r : liuren->findChildren<RadioRow*>())
        if (r->options().label == QStringLiteral("孟仲法")) choice = r;
    ASSERT_TRUE(choice);
    choice->choose();
    settle();
    ASSERT_TRUE(choice->isSelected());

    struct Size {
        int w, h;
        const char* name;
    };
    for (const Size& s : {Size{1280, 768, "1280x768"}, Size{1600, 1000, "1600x1000"}, Size{1280, 768, "1280x768-back"}}) {
        SCOPED_TRACE(s.name);
        app.resize(s.w, s.h);
        EXPECT_EQ(cutTexts(liuren), QStringList());
        EXPECT_TRUE(choice->isSelected());
        shoot(app.window.get(), QStringLiteral("liuren-%1.png").arg(s.name));

        app.openEntry(5);
        EXPECT_EQ(cutTexts(calendar), QStringList());
        // Every week of the month lies inside the page.
        QWidget* grid = nullptr;
        for (QWidget* w : calendar->findChildren<QWidget*>())
            if (QByteArray(w->metaObject()->className()).endsWith("MonthGrid")) grid = w;
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->height(), grid->sizeHint().height());
        EXPECT_LE(grid->mapTo(calendar, QPoint(0, grid->height())).y(), calendar->height());
        shoot(app.window.get(), QStringLiteral("calendar-%1.png").arg(s.name));
        app.openEntry(2);
    }
    norvak::ui::setToastObserver({});
    EXPECT_EQ(toasts, QStringList());
}

// A cast Da Liu Ren chart, maximised and back: the chart stays, its texts are not cut at either size.
TEST(WindowSize, ACastDaLiuRenChartFollowsTheWindow) {
    App app;
    QWidget* liuren = app.openEntry(2);
    ASSERT_TRUE(liuren);
    norvak::ui::AppButton* cast = nullptr;
    for (auto* b : liuren->findChildren<norvak::ui::AppButton*>())
        if (b->label() && b->label()->text() == QStringLiteral("立即起课")) cast = b;
    ASSERT_TRUE(cast);
    QTest::mouseClick(cast, Qt::LeftButton);
    settle();
    const int labelsCast = int(liuren->findChildren<QLabel*>().size());
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 768)}) {
        SCOPED_TRACE(size.width());
        app.resize(size.width(), size.height());
        EXPECT_EQ(cutTexts(liuren), QStringList());
        EXPECT_EQ(int(liuren->findChildren<QLabel*>().size()), labelsCast);  // laid out again, not rebuilt
        shoot(app.window.get(), QStringLiteral("liuren-cast-%1x%2.png").arg(size.width()).arg(size.height()));
    }
}

// 对比模式: the chart cast in a 模块 tab fills the tab down to its bottom edge at every window size, as the
// window grows and back, and its 保存 and 复制 stand whole in sight without scrolling, clear of the floating
// 重新排盘 button.
TEST(WindowSize, ComparisonModeChartsFillTheirTabAtEverySize) {
    App app(R"("isServiceModeVal": 1)");
    ASSERT_TRUE(app.openEntry(6));
    auto* library = app.window->findChild<norvak::settingsui::ModuleLibraryPage*>();
    ASSERT_TRUE(library);
    const QStringList tabs = library->tabLabels();
    for (const QString& method : {QStringLiteral("六壬"), QStringLiteral("六爻"), QStringLiteral("奇门")}) {
        SCOPED_TRACE(method.toStdString());
        ASSERT_TRUE(tabs.contains(method));
        app.resize(1280, 768);
        auto* bar = library->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(int(tabs.indexOf(method))).center());
        settle();
        norvak::ui::ModuleTabHost* host = nullptr;
        for (auto* h : app.window->findChildren<norvak::ui::ModuleTabHost*>())
            if (h->isVisible()) host = h;
        ASSERT_TRUE(host && host->compareMode());
        norvak::ui::AppButton* submit = nullptr;
        for (auto* b : host->form()->findChildren<norvak::ui::AppButton*>(QStringLiteral("submitInput")))
            if (b->isVisible()) submit = b;
        ASSERT_TRUE(submit);
        QTest::mouseClick(submit, Qt::LeftButton);
        // The cast and the fade end on their own time on a busy machine; the limit only ends a hang.
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
        while ((!host->showResult() || host->isFading()) && !deadline.hasExpired()) QTest::qWait(20);
        ASSERT_TRUE(host->showResult() && host->resultView());
        for (const QSize size : {QSize(1280, 768), QSize(1920, 1080), QSize(1600, 1000), QSize(1280, 768)}) {
            SCOPED_TRACE(size.width());
            app.resize(size.width(), size.height());
            QWidget* chart = host->resultView();
            const QRect inHost(chart->mapTo(host, QPoint(0, 0)), chart->size());
            EXPECT_EQ(inHost.bottom(), host->rect().bottom()) << "the chart ends " << host->height() - inHost.height()
                                                             << " px above the tab's bottom";
            for (const char* name : {"saveButton", "copyButton"}) {
                auto* b = chart->findChild<norvak::ui::AppButton*>(QString::fromLatin1(name));
                ASSERT_TRUE(b) << name;
                // Whole in the window as it is, with nothing scrolled.
                QRect shown = b->rect();
                for (QWidget* p = b->parentWidget(); p; p = p->parentWidget())
                    shown &= QRect(b->mapFrom(p, QPoint(0, 0)), p->size());
                EXPECT_EQ(shown, b->rect()) << name << " is cut to " << shown.height() << " of " << b->height();
                const QRect button(b->mapTo(host, QPoint(0, 0)), b->size());
                EXPECT_FALSE(button.intersects(host->recastButton()->geometry())) << name;
            }
            shoot(app.window.get(), QStringLiteral("compare-%1-%2x%3.png").arg(method).arg(size.width()).arg(size.height()));
        }
        QTest::mouseClick(host->recastButton(), Qt::LeftButton);
        deadline = QDeadlineTimer(norvak::testing::kEventWaitMs);
        while ((host->showResult() || host->isFading()) && !deadline.hasExpired()) QTest::qWait(20);
    }
}

TEST(WindowSize, ADarkThemeToastOverTheCalendarStandsOut) {
    App app(R"("theme": 0)");
    app.resize(1600, 1000);
    ASSERT_TRUE(app.openEntry(5));
    norvak::ui::showToast(app.window.get(), QStringLiteral("复制成功"));
    settle();
    const norvak::ui::ToastColours c = norvak::ui::toastColours(app.window->palette());
    EXPECT_EQ(c.background, norvak::darkTheme().scheme.inverseSurface);
    EXPECT_EQ(norvak::ui::visibleToast(app.window.get()), QStringLiteral("复制成功"));
    shoot(app.window.get(), QStringLiteral("toast-dark-1600x1000.png"));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
