// The stand-in help viewer's page over the pane's window.

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "platform-sheets/HelpSheet.h"
#include "support/BlankView.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// The opened anchors are recorded for the whole process, and one test compares that list exactly,
// so the state is reset on both sides of a test.
class HelpSheetTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessStateForTesting(); }
    void TearDown() override { resetProcessStateForTesting(); }

    // Gives an empty string when no help page or section is there, so that a missing page fails a
    // comparison instead of calling front() on an empty list.
    std::string shownTitle() const {
        const auto sections = ui.sheet().withinId("help-page").all(Role::section);
        return sections.empty() ? std::string() : sections.front().title();
    }

    TestScheduler scheduler;
    CapturingLogSink log;
    ViewHost host{std::make_shared<BlankView>()};
    TestDriver ui{host, scheduler};
};
} // namespace

TEST_F(HelpSheetTest, AnOpenedAnchorShowsItsPageAndANewerOneReplacesIt) {
    // The sheet object has to stay alive for as long as the test expects pages to be shown.
    HelpSheet help(host.window());
    help_viewer::openHelpAnchor("accounts-pane");
    ui.settle();
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(shownTitle(), "Accounts");

    // An unknown topic still opens a page, with the anchor itself as the title.
    help_viewer::openHelpAnchor("no-such-topic");
    ui.settle();
    EXPECT_EQ(shownTitle(), "no-such-topic");
    EXPECT_EQ(ui.sheet().byId("help-text").title(),
              "The help for this topic is not installed on this computer.");
    // One press of Return has to leave no sheet, which would fail if the second page had been
    // stacked on the first.
    ui.pressKey("return");
    EXPECT_FALSE(ui.sheetShown()) << "one page at a time: Done closed the only one";
    EXPECT_EQ(help_viewer::openedAnchors(), (std::vector<std::string>{"accounts-pane", "no-such-topic"}));
}

TEST_F(HelpSheetTest, WithoutAPresenterOpeningOnlyLogs) {
    { HelpSheet gone(host.window()); }
    // The presenter above died with its block, so this request finds nobody to show it and leaves
    // a log line.
    help_viewer::openHelpAnchor("accounts-pane");
    ui.settle();
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_NE(log.joined().find("Opening the help at “accounts-pane”."), std::string::npos);
}
