// Charts in the smallest window: every chart cast in place of its form (对比模式), with every optional line
// its form offers, is whole on screen or can be scrolled to.
#include <QLayout>

#include "ChartPageTesting.h"
#include "DisplayFixture.h"
#include "calendarviews/ChartHeader.h"
#include "calendarviews/ShenShaPanel.h"
#include "chartkit/CastFormRows.h"
#include "chartkit/FormWidgets.h"
#include "chartkit/TabbedForm.h"
#include "liuren_ui/LiuRenChartBody.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// Xlib names its connection `Display` in the global namespace too.
using norvak::display::Display;

// The parts of `chart` that a layout gave less height than they need: a page that does not fit its room
// must scroll, not squeeze its rows together or let them be cut.
QStringList squeezedParts(QWidget* chart) {
    QStringList squeezed;
    for (QWidget* w : chart->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(chart) || !w->layout() || qobject_cast<QScrollArea*>(w)) continue;
        const int needed = w->layout()->minimumSize().height();
        if (w->height() < needed)
            squeezed << QStringLiteral("%1 %2: %3 of %4")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                            .arg(w->height())
                            .arg(needed);
    }
    return squeezed;
}

// 对比模式: each 模块 tab's chart with both 年命 ticked where the form has them (the 六壬 chart then has its
// 卦主 line over the plate). Nothing is squeezed; the 六壬 plate, with its outer rows of generals (雀合勾龙
// over it, 后阴玄常 under it), stands whole once scrolled to, and so does the link under it.
TEST_P(Display, ComparisonModeChartsAreWholeWithEveryOptionalLine) {
    DisplayApp app(GetParam(), 1);
    ASSERT_TRUE(app.signIn());
    app.openEntry(6);
    const QStringList tabs = app.library()->tabLabels();
    ASSERT_GE(tabs.size(), 6);
    bool sawLiuRen = false;
    for (int i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(tabs[i].toStdString());
        app.openTab(i);
        ui::ModuleTabHost* host = shownTabHost(app.window.get());
        if (!host) continue;
        ASSERT_TRUE(host->compareMode());
        // Both querents picked (a man born 1990, a woman born 1985), as the picker sheet confirms them, and
        // ticked by a click.
        if (auto* querents = host->form()->findChild<chartkit::NianMingRows*>()) {
            ASSERT_TRUE(querents->confirm(1, 0, 1990 - 1901));
            ASSERT_TRUE(querents->confirm(2, 1, 1985 - 1901));
            for (const char* name : {"nianMing1Box", "nianMing2Box"}) {
                chartkit::TickBox* box = nullptr;
                for (auto* b : host->form()->findChildren<chartkit::TickBox*>(QString::fromLatin1(name)))
                    if (b->isVisibleTo(host)) box = b;
                ASSERT_TRUE(box) << name;
                app.click(app.scrolledTo(box));
                EXPECT_TRUE(box->isChecked()) << name;
            }
        }
        app.click(app.scrolledTo(app.visibleButton(QStringLiteral("submitInput"))));
        ASSERT_TRUE(waitFor([&] { return host->showResult() && !host->isFading(); }));
        settle();
        QWidget* chart = host->resultView();
        ASSERT_TRUE(chart);
        // The chart's scrolled area (the 八字 page names its own), not the form band above it on the pages
        // that keep one, nor the 八字 pillar table that stands still over it.
        QWidget* area = nullptr;
        for (const char* name : {"resultArea", "chartArea", "detailBody"})
            if (!area) area = chart->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(area);
        EXPECT_EQ(squeezedParts(area).join(QStringLiteral("; ")).toStdString(), "");
        if (auto* body = chart->findChild<liurenui::LiuRenChartBody*>()) {
            sawLiuRen = true;
            EXPECT_TRUE(norvak::testing::wholeOnceScrolledTo(chart->findChild<QWidget*>(QStringLiteral("zhiZhiLink")),
                                                             app.window.get()));
            EXPECT_TRUE(norvak::testing::wholeOnceScrolledTo(body, app.window.get()));
            // For the picture: the rows from the 神煞 down, the 卦主 line, the plate and the link, each whole.
            auto* sha = chart->findChild<calview::ShenShaPanel*>();
            auto* scroll = area->parentWidget() ? qobject_cast<QScrollArea*>(area->parentWidget()->parentWidget()) : nullptr;
            ASSERT_TRUE(sha && scroll);
            scroll->verticalScrollBar()->setValue(sha->mapTo(area, QPoint(0, 0)).y());
            settle();
            EXPECT_TRUE(norvak::testing::wholeOnceScrolledTo(body, app.window.get()));
        }
        app.check(QStringLiteral("chart-with-querents-%1").arg(tabs[i]));
        app.click(host->recastButton());
        ASSERT_TRUE(waitFor([&] { return !host->showResult() && !host->isFading(); }));
    }
    EXPECT_TRUE(sawLiuRen);
}

// The 六壬 chart of the 模块 tab fills the window down to its bottom edge, in the smallest window and a
// large one: in 对比模式 in place of its form, under the floating 重新排盘 button, and in 常规模式 on its own
// route. Its 保存 and 复制 stand whole on the screen without scrolling, clear of the floating button.
TEST(DisplayChartFit, TheLiuRenChartOfTheModuleTabFillsTheWindowAtEverySize) {
    for (int mode : {1, 0})
        for (const Look& look : {Look{{1280, 768}, false}, Look{{1920, 1080}, true}}) {
            SCOPED_TRACE((look.name() + (mode == 1 ? "-对比模式" : "-常规模式")).toStdString());
            DisplayApp app(look, mode);
            ASSERT_TRUE(app.signIn());
            app.openEntry(6);
            const QStringList tabs = app.library()->tabLabels();
            ASSERT_TRUE(tabs.contains(QStringLiteral("六壬")));
            app.openTab(int(tabs.indexOf(QStringLiteral("六壬"))));
            ui::ModuleTabHost* host = shownTabHost(app.window.get());
            ASSERT_TRUE(host);
            const int depth = int(app.router().routeStack().size());
            app.click(app.scrolledTo(app.visibleButton(QStringLiteral("submitInput"))));
            QWidget* chart = nullptr;
            if (mode == 1) {
                ASSERT_TRUE(waitFor([&] { return host->showResult() && !host->isFading(); }));
                chart = host->resultView();
            } else {
                ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }));
                app.settleRoute();
                chart = app.router().currentPage();
            }
            settle();
            ASSERT_TRUE(chart);
            const QRect inWindow(chart->mapTo(app.window.get(), QPoint(0, 0)), chart->size());
            EXPECT_EQ(inWindow.bottom(), app.window->height() - 1)
                << "the chart ends " << app.window->height() - 1 - inWindow.bottom() << " px above the window's bottom";
            for (const char* name : {"saveButton", "copyButton"}) {
                QWidget* b = nullptr;
                for (auto* c : chart->findChildren<ui::AppButton*>(QString::fromLatin1(name)))
                    if (c->isVisibleTo(app.window.get())) b = c;
                ASSERT_TRUE(b) << name;
                QRect shown = b->rect();
                for (QWidget* p = b->parentWidget(); p; p = p->parentWidget())
                    shown &= QRect(b->mapFrom(p, QPoint(0, 0)), p->size());
                EXPECT_EQ(shown, b->rect()) << name << " shows " << shown.height() << " of its " << b->height() << " px";
                if (mode == 1) {
                    const QRect button(b->mapTo(host, QPoint(0, 0)), b->size());
                    EXPECT_FALSE(button.intersects(host->recastButton()->geometry())) << name;
                }
            }
            app.check(QStringLiteral("liuren-module-chart"));
        }
}

// The labels shown under `root` whose text does not fit the part of their box that shows: a line wider
// than that part, or a box that what holds it cuts (a caption squeezed by its panel loses its last lines,
// and the checks of the text alone see a box that is big enough). Boxes in a scroll area may be scrolled
// away in part.
QStringList labelsNotWhole(QWidget* root, QWidget* window) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().isEmpty()) continue;
        const QString text = norvak::testing::plainText(l);
        if (text.trimmed().isEmpty()) continue;
        const QRect shown = norvak::testing::unclippedPart(l, window);
        const QRect box = l->contentsRect() & shown;
        const QFontMetrics fm(l->font());
        int widest = 0;
        if (!l->wordWrap())
            for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
        if (widest > box.width())
            out << QStringLiteral("%1 ⟨%2 wide in %3⟩").arg(text).arg(widest).arg(box.width());
        else if (shown != l->rect())
            out << QStringLiteral("%1 ⟨%2×%3 shown of %4×%5⟩")
                       .arg(text).arg(shown.width()).arg(shown.height()).arg(l->width()).arg(l->height());
    }
    return out;
}

// 对比模式 in the smallest window and a large one: in every 模块 tab, on each page of its form and on the
// chart cast in its place, every label shows its text whole: the 六爻 chart's two mode switches, whose
// characters stand one above the other, keep every character in a band of a fixed height.
TEST(DisplayChartFit, EveryLabelOfEveryModuleTabIsWholeInComparisonMode) {
    for (const Look& look : {Look{{1280, 768}, false}, Look{{1920, 1080}, true}}) {
        SCOPED_TRACE(look.name().toStdString());
        DisplayApp app(look, 1);
        ASSERT_TRUE(app.signIn());
        app.openEntry(6);
        const QStringList tabs = app.library()->tabLabels();
        ASSERT_GE(tabs.size(), 6);
        bool sawCaptions = false;
        for (int i = 0; i < tabs.size(); ++i) {
            SCOPED_TRACE(tabs[i].toStdString());
            app.openTab(i);
            settle();
            ui::ModuleTabHost* host = shownTabHost(app.window.get());
            QWidget* page = host ? static_cast<QWidget*>(host) : app.router().currentPage();
            if (!host) {
                EXPECT_EQ(labelsNotWhole(page, app.window.get()).join(QStringLiteral(" | ")).toStdString(), "");
                continue;
            }
            ASSERT_TRUE(host->compareMode());
            auto* form = host->form()->findChild<chartkit::TabbedForm*>();
            const int pages = form ? int(form->pages()->count()) : 1;
            for (int p = pages - 1; p >= 0; --p) {
                if (form) app.click(form->segments(), form->segments()->segmentRect(p).center());
                SCOPED_TRACE(p);
                EXPECT_EQ(labelsNotWhole(host->form(), app.window.get()).join(QStringLiteral(" | ")).toStdString(), "");
            }
            app.click(app.scrolledTo(app.visibleButton(QStringLiteral("submitInput"))));
            ASSERT_TRUE(waitFor([&] { return host->showResult() && !host->isFading(); }));
            settle();
            sawCaptions |= !host->resultView()->findChildren<calview::VerticalCaptionButton*>().isEmpty();
            EXPECT_EQ(labelsNotWhole(host->resultView(), app.window.get()).join(QStringLiteral(" | ")).toStdString(), "");
            app.check(QStringLiteral("labels-%1").arg(tabs[i]));
            app.click(host->recastButton());
            ASSERT_TRUE(waitFor([&] { return !host->showResult() && !host->isFading(); }));
        }
        EXPECT_TRUE(sawCaptions);
    }
}

}  // namespace
