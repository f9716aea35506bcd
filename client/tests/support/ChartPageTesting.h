#pragma once
// What the chart page and tab host tests of every method stand on: an application context over the fake
// platform that records the toasts shown while it lives, a tab host's surroundings, a page shown at a
// window size, pictures for looking at, a check that a part of a chart can be seen whole, and a press on
// a named button.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "FakePlatform.h"
#include "TextFit.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::testing {

struct ChartPageContext {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    QStringList toasts;

    // Signed in: the stored preferences are read and a token is stored, as after a sign-in.
    explicit ChartPageContext(bool signedIn = false) {
        if (signedIn) {
            ctx.preferences().load(platform.preferences);
            ctx.setStoredTokenReader([] { return std::string("token-1"); });
        }
        ui::setToastObserver([this](const QString& t) { toasts << t; });
    }
    ~ChartPageContext() { ui::setToastObserver({}); }
    ChartPageContext(const ChartPageContext&) = delete;
    ChartPageContext& operator=(const ChartPageContext&) = delete;
};

// A module tab host's surroundings: the stored service mode, a stored token or none, and a router without
// transitions whose chart route records the arguments it is opened with instead of building the page.
struct TabHostContext {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    AppRouter router{ctx};
    std::vector<RouteArgs> opened;

    TabHostContext(const char* chartRoute, int serviceMode, bool signedIn) {
        ctx.preferences().load(platform.preferences);
        ctx.preferences().set(settings::isServiceModeVal, serviceMode);
        ctx.setStoredTokenReader([signedIn] { return std::string(signedIn ? "token-1" : ""); });
        ctx.setRouter(&router);
        router.setTransitionsEnabled(false);
        ctx.routes().setPageFactory(QString::fromLatin1(chartRoute), [this](const PageContext& pc) {
            opened.push_back(pc.args);
            return new QWidget;
        });
    }
    TabHostContext(const TabHostContext&) = delete;
    TabHostContext& operator=(const TabHostContext&) = delete;
};

// Shows `page` as a window of `size`. Pages whose fields take the keyboard are made the active window
// (`activate`), so that focus behaves as it does for a user.
inline void showPage(QWidget* page, QSize size, bool activate) {
    page->resize(size);
    page->show();
    if (activate) {
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page));
    } else {
        QApplication::processEvents();
    }
}

// A picture of `w` for looking at, whose texts must all be whole: taken once no sheet over it is still
// rising or sinking, whose texts its moving edge would cut however long a fixed wait before it was.
inline void shootInto(const QString& dir, QWidget* w, const QString& name) {
    QDir().mkpath(dir);
    EXPECT_TRUE(QTest::qWaitFor([w] {
        for (auto* sheet : w->findChildren<ui::BottomSheet*>())
            for (auto* a : sheet->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly))
                if (a->state() == QAbstractAnimation::Running) return false;
        return true;
    }, 60000)) << name.toStdString() << ": a sheet still moves";
    QApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name);
    expectWholeTexts(w, name);
}

// Whether all of `w` can be brought into view inside `top`, as a user would: scrolled to in each scroll
// area it sits in, it is as tall as it asks to be (no layout squeezed it) and no ancestor up to `top`
// cuts it off.
inline ::testing::AssertionResult wholeOnceScrolledTo(QWidget* w, QWidget* top) {
    if (!w || !top) return ::testing::AssertionFailure() << "no widget";
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 0, 0);
    QApplication::processEvents();
    const int wanted = std::max(w->minimumSizeHint().height(), w->minimumHeight());
    if (w->height() < wanted)
        return ::testing::AssertionFailure() << w->metaObject()->className() << " squeezed to " << w->height()
                                             << " of the " << wanted << " it needs";
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect at(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(at))
            return ::testing::AssertionFailure()
                   << w->metaObject()->className() << " at " << at.y() << "+" << at.height() << " is cut by "
                   << p->metaObject()->className() << " " << p->objectName().toStdString() << " of height "
                   << p->height();
        if (p == top) break;
    }
    return ::testing::AssertionSuccess();
}

inline void press(QWidget* root, const QString& objectName) {
    auto* b = root->findChild<ui::AppButton*>(objectName);
    ASSERT_NE(b, nullptr) << objectName.toStdString();
    b->click();
    QApplication::processEvents();
}

// A chart page's question and judgement fields ("questionField", "judgementField", of the chart kit's field
// type `Field`) as {fewest lines, most lines, most characters} of each: the fields grow with their text
// between those line counts (the growing is tested with the field itself).
template <class Field>
std::array<int, 6> notesFieldLimits(QWidget* page) {
    auto* q = page->findChild<Field*>(QStringLiteral("questionField"));
    auto* j = page->findChild<Field*>(QStringLiteral("judgementField"));
    EXPECT_NE(q, nullptr);
    EXPECT_NE(j, nullptr);
    if (!q || !j) return {};
    return {q->minLines(), q->maxLines(), q->maxLength(), j->minLines(), j->maxLines(), j->maxLength()};
}

}  // namespace norvak::testing
