// The frame of a casting form with tabs: the segments, the page shown, the form's field and the shared
// tab state move together.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>

#include "FakePlatform.h"
#include "chartkit/FormWidgets.h"
#include "chartkit/TabbedForm.h"
#include "shell/AppContext.h"

using namespace norvak;

namespace {
class TestTabState : public chartkit::FormTabState {};
}  // namespace

TEST(TabbedForm, SegmentsPagesFieldAndSharedStateMoveTogether) {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    auto& state = ctx.findOrPut<TestTabState>();
    int tab = 0, changes = 0;
    QWidget form;
    auto* frame = new chartkit::TabbedForm(ctx, &form,
                                           {.tabs = {QStringLiteral("甲"), QStringLiteral("乙")},
                                            .buildPage = [](int i) { return new QLabel(QString::number(i)); },
                                            .state = &state,
                                            .tabIndex = &tab,
                                            .onTabChanged = [&] { ++changes; }});
    ASSERT_EQ(frame->pages()->count(), 2);
    frame->select(1);
    EXPECT_EQ(frame->pages()->currentIndex(), 1);
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(state.tabIndex(), 1);
    EXPECT_EQ(frame->segments()->selected(), 1);
    EXPECT_EQ(changes, 1);
    frame->select(1);  // the shown tab again: nothing changes
    frame->select(5);  // no such tab
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tab, 1);

    // A new form over the same shared state starts on its own first tab and says so.
    int second = 0;
    QWidget other;
    auto* again = new chartkit::TabbedForm(ctx, &other,
                                           {.tabs = {QStringLiteral("甲"), QStringLiteral("乙")},
                                            .buildPage = [](int i) { return new QLabel(QString::number(i)); },
                                            .state = &state,
                                            .tabIndex = &second,
                                            .onTabChanged = {}});
    EXPECT_EQ(state.tabIndex(), 0);
    EXPECT_EQ(again->segments()->selected(), 0);
    EXPECT_EQ(frame->segments()->selected(), 0);  // the older form's segments follow the shared state
}
