// What the chart pages draw in the theme's primary colour follows the theme: green on the light theme,
// lilac on the dark one (the dark theme once kept the buttons and the band's values green). The fixed
// red of the header's 旬空, 旬首 and 月将 values keeps its hue and is read on the header in both themes, as is
// the reason a stored case is refused.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <functional>

#include "FakePlatform.h"
#include "MenuLook.h"
#include "calendarviews/ChartHeader.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/PageParts.h"
#include "chartkit/TapRow.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::chartkit;

namespace {

QColor labelColour(ui::AppButton* b) { return b->label()->palette().color(QPalette::WindowText); }

// "保存" or "复制" of the notes column that a chart page frame puts beside the chart.
QColor notesButtonFill(AppContext& ctx, QWidget* page, const char* name) {
    auto* frame = new ChartPageFrame(ctx, page, {});
    return frame->notesColumn(120, 16, {}, {})->findChild<ui::AppButton*>(QString::fromLatin1(name))->fillColour();
}

}  // namespace

TEST(ThemeColours, WhatTakesThePrimaryFollowsTheTheme) {
    struct Role {
        const char* what;
        std::function<QColor(AppContext&, QWidget*)> drawn;
    };
    const Role roles[] = {
        {"立即排盘 fill", [](AppContext& c, QWidget* p) { return pageButton(c, "立即排盘", true, {}, p)->fillColour(); }},
        {"立即排盘 outline",
         [](AppContext& c, QWidget* p) { return pageButton(c, "立即排盘", true, {}, p)->outlineColour(); }},
        {"重置 label", [](AppContext& c, QWidget* p) { return labelColour(pageButton(c, "重置", false, {}, p)); }},
        {"保存 fill", [](AppContext& c, QWidget* p) { return notesButtonFill(c, p, "saveButton"); }},
        {"复制 fill", [](AppContext& c, QWidget* p) { return notesButtonFill(c, p, "copyButton"); }},
        {"band value", [](AppContext& c, QWidget* p) { return (new TapRow(c, "自选", {}, p))->valueColour(); }},
    };
    for (bool dark : {false, true}) {
        fakes::FakePlatform platform;
        AppContext ctx{platform.services()};
        ctx.setDarkTheme(dark);
        const QColor primary = dark ? QColor(0xA0, 0xA0, 0xFF) : QColor(0x34, 0xA4, 0x71);
        for (const auto& r : roles) {
            QWidget host;
            EXPECT_EQ(r.drawn(ctx, &host), primary) << r.what << (dark ? " dark" : " light");
        }
    }
}

TEST(ThemeColours, HeaderValuesKeepTheirRedAndAreRead) {
    const QColor red(0xA1, 0x2B, 0x10);
    for (const AppTheme* t : {&lightTheme(), &darkTheme()}) {
        SCOPED_TRACE(t->dark ? "dark" : "light");
        const QColor shown = calview::chartHeaderValueColour(*t, red);
        EXPECT_GE(contrastRatio(shown, calview::chartHeaderPanelColour(*t)), kMinTextContrast);
        EXPECT_NEAR(shown.hslHueF(), red.hslHueF(), 0.01);
        // Readable as it is on the light header, so there it is the red itself.
        EXPECT_EQ(shown == red, !t->dark);
    }
}

// The refusal line is drawn in the theme's error colour, which reads on its line on both kinds of page in
// both themes (a fixed red once stood at about 2:1 on the dark pages).
TEST(ThemeColours, TheRefusalReasonReadsInBothThemes) {
    for (bool dark : {false, true})
        for (auto kind : {ChartPageFrame::Kind::Workbench, ChartPageFrame::Kind::Scrolling}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") +
                         (kind == ChartPageFrame::Kind::Workbench ? " workbench" : " scrolling"));
            fakes::FakePlatform platform;
            AppContext ctx{platform.services()};
            ctx.setDarkTheme(dark);
            QWidget page;
            ChartPageFrame::Options options;
            options.kind = kind;
            auto* frame = new ChartPageFrame(ctx, &page, options);
            CaseFields fields;
            fields.caseRefusal = "时间不在日历的范围内";
            frame->showCaseRefusal(fields);
            QLabel* line = frame->caseRefusalLine();
            line->resize(600, line->sizeHint().height());
            const QImage shot = line->grab().toImage();
            const norvak::testing::EntryLook look = norvak::testing::entryLook(shot, shot.rect());
            EXPECT_GE(look.textContrast, kMinTextContrast);
            EXPECT_NEAR(look.textContrast, contrastRatio(ctx.theme().scheme.error, look.background), 0.05);
        }
}
