// The trigram colour page: stored colours read in any case and with "#", bad ones replaced by the
// default, the picker's choice stored as six lower-case digits without alpha, and the restore.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "SettingsFixture.h"
#include "settings/TrigramColors.h"
#include "shell/Routes.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::settingsui;
using norvak::test::SettingsFixture;

namespace {
const char* const kDefaults[] = {"f4de22", "f4de22", "d34242", "1aad19", "1aad19", "705f59", "c68b51", "c68b51"};
constexpr int kKan = 5;

// Opens the picker of `trigram`, lets `use` work the picker, then presses "选择".
void choose(TrigramColorSettingsPage* page, int trigram, const std::function<void(ColorPicker*)>& use) {
    ui::ModalDialog* d = page->openPicker(trigram);
    ASSERT_TRUE(d);
    auto* picker = d->findChild<ColorPicker*>();
    ASSERT_TRUE(picker);
    if (use) use(picker);
    QTest::mouseClick(d->action(QStringLiteral("选择")), Qt::LeftButton);
    SettingsFixture::settle();
}
}  // namespace

TEST(TrigramColors, RowsShowTheStoredColoursOrTheirDefaults) {
    QStringList toasts;
    ui::setToastObserver([&](const QString& t) { toasts << t; });
    SettingsFixture f({{"dynamicColorDui", std::string("#00FF7f")},
                       {"dynamicColorLi", std::string("zzzzzz")},
                       {"dynamicColorZhen", std::string("12345")},
                       {"dynamicColorXun", std::string("#")}});
    auto* page = f.open<TrigramColorSettingsPage>(routes::settingsMeihuaColor);
    ASSERT_TRUE(page);
    const char* expected[] = {"f4de22", "00ff7f", "d34242", "1aad19", "1aad19", "705f59", "c68b51", "c68b51"};
    const char* names[] = {"乾", "兑", "离", "震", "巽", "坎", "艮", "坤"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(page->rowText(i), QStringLiteral("【%1】颜色值：%2").arg(QString::fromUtf8(names[i]), expected[i]));
        EXPECT_EQ(page->colorOf(i), QColor(QStringLiteral("#") + expected[i])) << i;
        EXPECT_EQ(page->colorOf(i).alpha(), 255);
    }
    EXPECT_EQ(toasts, QStringList{"【离】【震】【巽】保存的颜色无法读取，已使用默认颜色"});
    ui::setToastObserver({});
    // A press on a row opens that trigram's picker.
    QTest::mouseClick(page->row(2), Qt::LeftButton);
    auto* dialog = norvak::test::findOverlay<ui::ModalDialog>(f.window.get(), "ColorPickerDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "【离】颜色设置");
    EXPECT_EQ(dialog->findChild<ColorPicker*>()->hexField()->text(), "d34242");
}

// Typed as a colour's dialog opens: its field, deep in the picker's rows, has the keyboard with its digits
// selected, so the typed colour takes their place and is the one chosen.
TEST(TrigramColors, TheDialogTakesTheKeysTypedAsItOpens) {
    SettingsFixture f;
    auto* page = f.open<TrigramColorSettingsPage>(routes::settingsMeihuaColor);
    ASSERT_TRUE(page);
    QApplication::setActiveWindow(f.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QTest::mouseClick(page->row(0), Qt::LeftButton);
    for (char c : std::string("00ff00")) QTest::keyClick(f.window->windowHandle(), c);
    auto* dialog = norvak::test::findOverlay<ui::ModalDialog>(f.window.get(), "ColorPickerDialog");
    ASSERT_TRUE(dialog);
    QLineEdit* hex = dialog->findChild<ColorPicker*>()->hexField();
    EXPECT_EQ(hex->text(), "00ff00");
    EXPECT_EQ(f.window->focusWidget(), hex);
    QTest::mouseClick(dialog->action(QStringLiteral("选择")), Qt::LeftButton);
    SettingsFixture::settle();
    EXPECT_EQ(f.storedText("dynamicColorQian"), "00ff00");
}

TEST(TrigramColors, AChosenColourIsStoredAsSixLowerCaseDigits) {
    SettingsFixture f({{"dynamicColorGen", std::string("#C68B5A")}});
    auto* page = f.open<TrigramColorSettingsPage>(routes::settingsMeihuaColor);
    ASSERT_TRUE(page);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"ff0000", "ff0000"}, {"000000", "000000"}, {"#00FF00", "00ff00"}, {"80ff0000", "ff0000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        choose(page, kKan, [&](ColorPicker* p) { p->typeHex(QString::fromUtf8(c.typed)); });
        EXPECT_EQ(f.storedText("dynamicColorKan"), c.stored);
        EXPECT_TRUE(page->rowText(kKan).endsWith(QString::fromUtf8(c.stored)));
        EXPECT_EQ(page->colorOf(kKan).alpha(), 255);
    }
    // A half-transparent colour given to the picker comes back opaque.
    choose(page, kKan, [](ColorPicker* p) { p->setColor(QColor(0x12, 0x34, 0x56, 0x80)); });
    EXPECT_EQ(f.storedText("dynamicColorKan"), "123456");
    // "选择" without touching anything stores the colour again, now in lower case without "#".
    choose(page, 6, nullptr);
    EXPECT_EQ(f.storedText("dynamicColorGen"), "c68b5a");
    // "取消" stores nothing.
    const int writes = f.platform.preferences.writeCount;
    ui::ModalDialog* d = page->openPicker(0);
    d->findChild<ColorPicker*>()->typeHex("0000ff");
    QTest::mouseClick(d->action(QStringLiteral("取消")), Qt::LeftButton);
    EXPECT_EQ(f.platform.preferences.writeCount, writes);
    EXPECT_EQ(page->rowText(0), "【乾】颜色值：f4de22");
}

TEST(TrigramColors, TheAreaAndTheHueBarPickOpaqueColours) {
    SettingsFixture f;
    QWidget host;
    ColorPicker picker(*f.ctx, QColor(0x70, 0x5f, 0x59), &host);
    host.show();
    EXPECT_EQ(picker.color(), QColor(0x70, 0x5f, 0x59));  // exactly as given
    QWidget* area = picker.svArea();
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 1, 0));  // full saturation and value
    EXPECT_EQ(picker.color().saturation(), 255);
    EXPECT_EQ(picker.color().value(), 255);
    QWidget* bar = picker.hueBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(0, bar->height() / 2));  // red at the start of the bar
    EXPECT_EQ(picker.color(), QColor(255, 0, 0));
    EXPECT_EQ(picker.hexField()->text(), "ff0000");
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(0, area->height() - 1));  // black keeps the hue
    EXPECT_EQ(picker.color(), QColor(0, 0, 0));
    EXPECT_EQ(picker.hue(), 0);
    picker.typeHex("nonsense");  // not a colour: nothing changes
    EXPECT_EQ(picker.color(), QColor(0, 0, 0));
}

TEST(TrigramColors, RestoreBringsBackEveryDefault) {
    SettingsFixture f({{"dynamicColorQian", std::string("000000")}});
    auto* page = f.open<TrigramColorSettingsPage>(routes::settingsMeihuaColor);
    ASSERT_TRUE(page);
    choose(page, kKan, [](ColorPicker* p) { p->typeHex("ff0000"); });

    ui::ModalDialog* d = page->confirmRestoreDefaults();
    EXPECT_EQ(d->title(), "提示");
    QTest::mouseClick(d->action(QStringLiteral("取消")), Qt::LeftButton);
    EXPECT_EQ(f.storedText("dynamicColorKan"), "ff0000");

    QTest::mouseClick(page->findChild<ui::AppButton*>(QStringLiteral("恢复默认")), Qt::LeftButton);
    d = norvak::test::findOverlay<ui::ModalDialog>(f.window.get(), "RestoreColorsDialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->action(QStringLiteral("确定")), Qt::LeftButton);
    const char* keys[] = {"dynamicColorQian", "dynamicColorDui", "dynamicColorLi", "dynamicColorZhen",
                          "dynamicColorXun",  "dynamicColorKan", "dynamicColorGen", "dynamicColorKun"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.storedText(keys[i]), kDefaults[i]);
        EXPECT_TRUE(page->rowText(i).endsWith(QString::fromUtf8(kDefaults[i])));
    }
}
