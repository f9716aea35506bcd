// Menus on the real display: the entry under the pointer or the keyboard and a disabled entry, in a text
// field's own menu and in 功能设置's choice menus.
#include "DisplayFixture.h"

#include <QLineEdit>

#include "MarkShape.h"
#include "MenuLook.h"
#include "calendarviews/ChartHeader.h"
#include "cases_ui/CaseListPage.h"
#include "settings/TrigramColors.h"
#include "shell/Theme.h"

using namespace norvak;
using namespace norvak::display;

namespace {

using norvak::display::Display;

using norvak::testing::EntryLook;

// What the screen shows of one entry of `menu`.
EntryLook shownEntry(QMenu* menu, QAction* action) {
    const QRect at(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    return norvak::testing::entryLook(menu->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage(),
                                      menu->actionGeometry(action));
}

// The menu on the screen is the one it renders, once its last change has been drawn.
void expectShownAsRendered(QMenu* menu) {
    EXPECT_EQ(menuAgainstScreen(menu).pixels, 0) << "the screen shows the menu otherwise than it renders itself";
}

void picture(const DisplayApp& app, QMenu* menu, const QString& stop) {
    if (const QString shots = outDir("NORVAK_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        const QRect at(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        menu->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height())
            .save(shots + QLatin1Char('/') + app.look.name() + QLatin1Char('-') + stop + ".png");
    }
}

QMenu* shownMenuOf(QWidget* owner) {
    QMenu* shown = nullptr;
    waitFor([&] {
        for (auto* m : owner->findChildren<QMenu*>())
            if (m->isVisible() && m->windowHandle() && m->windowHandle()->isExposed()) shown = m;
        return shown != nullptr;
    });
    return shown;
}

// The 案例 search field's own menu, with its text selected and nothing to paste: the pointer on 剪切 marks
// it, 复制 beside it stays as it was, and 粘贴 is greyed; the keyboard then moves the mark to 复制. A choice
// menu of 功能设置 marks the entry under the pointer, then the one the keyboard moves to.
TEST_P(Display, MenusMarkTheEntryUnderThePointerOrTheKeyboardAndGreyADisabledOne) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    {
        ClipboardOwner gone(QStringLiteral("去"));
        ASSERT_TRUE(gone.leave()) << "the clipboard outlived its owner";
    }
    app.openEntry(4);
    auto* list = app.window->findChild<cases::CaseListPage*>();
    ASSERT_TRUE(list && list->searchField());
    QLineEdit* search = list->searchField();
    app.click(search);
    search->setText(QStringLiteral("问事"));
    search->selectAll();
    QTest::mouseClick(app.window->windowHandle(), Qt::RightButton, {}, search->mapTo(app.window.get(), search->rect().center()));
    QMenu* menu = shownMenuOf(search);
    ASSERT_TRUE(menu);
    const QList<QAction*> entries = menu->actions();  // 撤销 重做 | 剪切 复制 粘贴 删除 | 全选
    ASSERT_GE(entries.size(), 6);
    QAction *cut = entries[3], *copy = entries[4], *paste = entries[5];
    ASSERT_TRUE(cut->isEnabled() && copy->isEnabled() && !paste->isEnabled());
    const EntryLook idle = shownEntry(menu, copy);
    QTest::mouseMove(menu->windowHandle(), menu->actionGeometry(cut).center());
    ASSERT_TRUE(waitFor([&] { return menu->activeAction() == cut; }));
    expectShownAsRendered(menu);
    const EntryLook pointed = shownEntry(menu, cut);
    const EntryLook greyed = shownEntry(menu, paste);
    EXPECT_GE(contrastRatio(pointed.background, idle.background), 1.5) << "the entry under the pointer is not marked";
    EXPECT_GE(pointed.textContrast, kMinTextContrast);
    EXPECT_EQ(shownEntry(menu, copy).background, idle.background);
    EXPECT_EQ(greyed.background, idle.background);
    EXPECT_LT(greyed.textContrast, idle.textContrast / 3) << "粘贴 with nothing to paste looks enabled";
    picture(app, menu, QStringLiteral("field-menu-pointed"));
    QTest::keyClick(menu->windowHandle(), Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return menu->activeAction() == copy; }));
    expectShownAsRendered(menu);
    EXPECT_EQ(shownEntry(menu, copy).background, pointed.background) << "the entry the keyboard is on is not marked";
    EXPECT_EQ(shownEntry(menu, cut).background, idle.background);
    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(search->text(), QStringLiteral("问事"));

    app.router().pushNamed(QString::fromUtf8(routes::settingsFunction));
    app.settleRoute();
    auto* page = qobject_cast<settingsui::FunctionSettingsPage*>(app.router().currentPage());
    ASSERT_TRUE(page);
    app.click(app.scrolledTo(page->choiceButtonOf("isLiuRenhjValue")));
    QMenu* choice = shownMenuOf(page);
    ASSERT_TRUE(choice && choice == page->openMenu());
    const QList<QAction*> choices = choice->actions();
    ASSERT_EQ(choices.size(), 3);
    const EntryLook unmarked = shownEntry(choice, choices[0]);
    QTest::mouseMove(choice->windowHandle(), choice->actionGeometry(choices[1]).center());
    ASSERT_TRUE(waitFor([&] { return choice->activeAction() == choices[1]; }));
    expectShownAsRendered(choice);
    EXPECT_EQ(shownEntry(choice, choices[1]).background, pointed.background);
    EXPECT_EQ(shownEntry(choice, choices[0]).background, unmarked.background);
    picture(app, choice, QStringLiteral("choice-menu-pointed"));
    QTest::keyClick(choice->windowHandle(), Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return choice->activeAction() == choices[2]; }));
    expectShownAsRendered(choice);
    EXPECT_EQ(shownEntry(choice, choices[2]).background, pointed.background);
    EXPECT_EQ(shownEntry(choice, choices[1]).background, unmarked.background);
    QTest::keyClick(choice->windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(page->choiceButtonText("isLiuRenhjValue"), QStringLiteral("日躔换将"));
}

}  // namespace

// Another program offering rich text alone: ctrl+V, the middle button and the menu's 粘贴 put the text it
// shows into single-line fields (the 案例 search box, the colour field of 卦体颜色设置 with its check), as
// they do into the multi-line ones. The clipboard is the display's, not the look's, so this runs once.
// The dots the screen shows of the mark `mark` draws: the square of its picture, where the label centres it.
std::vector<norvak::testing::InkDot> shownMark(DisplayApp& app, QLabel* mark) {
    const QSize side = mark->pixmap().deviceIndependentSize().toSize();
    QRect square(QPoint(0, 0), side);
    square.moveCenter(mark->contentsRect().center());
    square.moveTopLeft(mark->mapTo(app.window.get(), square.topLeft()));
    return norvak::testing::inkDots(onScreen(app.window.get()).copy(square));
}

// Where a chart page has no app bar (梅花, 金口诀 and 八字 shown in place, 对比模式) the chip of its date
// row opens the page's menu: the screen shows it with the app bar's menu mark, three dots in a row, as the
// same page on its own route (常规模式) shows its menu button.
TEST(DisplayMenus, TheDateRowChipShowsTheMenuMarkOfTheAppBar) {
    for (const Look& look : {Look{{1280, 768}, false}, Look{{1920, 1080}, true}}) {
        SCOPED_TRACE(look.name().toStdString());
        std::vector<double> proportions;
        {
            DisplayApp app(look, 1);
            ASSERT_TRUE(app.signIn());
            app.openEntry(6);
            const QStringList tabs = app.library()->tabLabels();
            for (const QString& tab : {QStringLiteral("梅花"), QStringLiteral("金口"), QStringLiteral("八字")}) {
                SCOPED_TRACE(tab.toStdString());
                ASSERT_TRUE(tabs.contains(tab));
                app.openTab(int(tabs.indexOf(tab)));
                ui::ModuleTabHost* host = shownTabHost(app.window.get());
                ASSERT_TRUE(host);
                app.click(app.scrolledTo(app.visibleButton(QStringLiteral("submitInput"))));
                ASSERT_TRUE(waitFor([&] { return host->showResult() && !host->isFading(); }));
                settle();
                QLabel* mark = nullptr;
                for (auto* row : host->resultView()->findChildren<calview::DateRow*>())
                    if (row->isVisibleTo(app.window.get()) && row->sideButton()) mark = row->sideButton()->findChild<QLabel*>();
                ASSERT_TRUE(mark);
                app.check(QStringLiteral("date-chip-%1").arg(tab));
                const auto dots = shownMark(app, mark);
                EXPECT_TRUE(norvak::testing::threeDotsInARow(dots)) << dots.size() << " areas of ink";
                proportions.push_back(norvak::testing::dotToStep(dots));
                app.click(host->recastButton());
                ASSERT_TRUE(waitFor([&] { return !host->showResult() && !host->isFading(); }));
            }
        }
        DisplayApp app(look, 0);
        ASSERT_TRUE(app.signIn());
        app.openEntry(6);
        const QStringList tabs = app.library()->tabLabels();
        app.openTab(int(tabs.indexOf(QStringLiteral("梅花"))));
        const int depth = int(app.router().routeStack().size());
        app.click(app.scrolledTo(app.visibleButton(QStringLiteral("submitInput"))));
        ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }));
        app.settleRoute();
        auto* menu = qobject_cast<ui::AppButton*>(app.visibleButton(QStringLiteral("menuButton")));
        ASSERT_TRUE(menu && menu->child());
        app.check(QStringLiteral("app-bar-menu"));
        const QRect at(menu->child()->mapTo(app.window.get(), QPoint(0, 0)), menu->child()->size());
        const auto dots = norvak::testing::inkDots(onScreen(app.window.get()).copy(at));
        EXPECT_TRUE(norvak::testing::threeDotsInARow(dots)) << dots.size() << " areas of ink";
        for (double p : proportions) EXPECT_NEAR(p, norvak::testing::dotToStep(dots), 0.2);
    }
}

TEST(DisplayMenus, RichTextAlonePastesIntoSingleLineFieldsByKeysMiddleButtonAndMenu) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    enum Way { Keys, MiddleButton, Menu };
    auto pasteInto = [&](QLineEdit* field, const QString& before, Way way) {
        app.click(app.scrolledTo(field));
        field->setText(before);
        field->end(false);
        // Past the end of the short text: the caret goes to its end.
        const QPoint end = field->mapTo(app.window.get(), field->rect().center());
        if (way == Keys) {
            QTest::keyClick(app.window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        } else if (way == MiddleButton) {
            QTest::mouseClick(app.window->windowHandle(), Qt::MiddleButton, {}, end);
        } else {
            QTest::mouseClick(app.window->windowHandle(), Qt::RightButton, {}, end);
            QMenu* menu = shownMenuOf(field);
            EXPECT_TRUE(menu);
            if (!menu) return QString();
            QAction* paste = menu->actions().value(5);  // 撤销 重做 | 剪切 复制 粘贴
            EXPECT_TRUE(paste && paste->isEnabled()) << "粘贴 is not offered for rich text";
            if (paste && paste->isEnabled()) {
                expectShownAsRendered(menu);
                picture(app, menu, QStringLiteral("rich-text-paste-offered"));
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(paste).center());
            } else {
                menu->close();
            }
        }
        settle();
        return field->text();
    };
    const char* ways[] = {"ctrl+V", "middle button", "menu"};

    app.openEntry(4);
    auto* list = app.window->findChild<cases::CaseListPage*>();
    ASSERT_TRUE(list && list->searchField());
    {
        ClipboardOwner rich(QStringLiteral("富文本"), true);
        ASSERT_TRUE(rich.owns());
        for (Way way : {Keys, MiddleButton, Menu}) {
            SCOPED_TRACE(ways[way]);
            EXPECT_EQ(pasteInto(list->searchField(), QStringLiteral("问事"), way), QStringLiteral("问事富文本"));
        }
        list->searchField()->clear();
    }

    app.router().pushNamed(QString::fromUtf8(routes::settingsMeihuaColor));
    app.settleRoute();
    auto* colours = qobject_cast<settingsui::TrigramColorSettingsPage*>(app.router().currentPage());
    ASSERT_TRUE(colours);
    app.click(app.scrolledTo(colours->row(0)));
    QLineEdit* hex = app.window->findChild<QLineEdit*>(QStringLiteral("hexField"));
    ASSERT_TRUE(hex);
    // The colour's digits are let in; words are turned down by the field's check.
    ClipboardOwner digits(QStringLiteral("78F6"), true);
    ASSERT_TRUE(digits.owns());
    for (Way way : {Keys, MiddleButton, Menu}) {
        SCOPED_TRACE(ways[way]);
        EXPECT_EQ(pasteInto(hex, QStringLiteral("#34"), way), QStringLiteral("#3478F6"));
    }
    ClipboardOwner words(QStringLiteral("富文本"), true);
    ASSERT_TRUE(words.owns());
    for (Way way : {Keys, MiddleButton}) {
        SCOPED_TRACE(ways[way]);
        EXPECT_EQ(pasteInto(hex, QStringLiteral("#34"), way), QStringLiteral("#34"));
    }
    app.check(QStringLiteral("rich-text-pasted-colour"));
}
