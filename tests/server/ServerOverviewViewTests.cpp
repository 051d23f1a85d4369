/*
 * Checks the row that sums up the configured servers in a dot and a short text, and that its edit
 * button opens the servers sheet, which Done closes. Dot and text follow a changed configuration
 * after a refresh, which reads the servers again and settles the UI.
 */
#include "ServerViewsFixture.h"

using namespace pane;
using namespace pane::testing;

namespace {

class ServerRowTest : public ServerViewsFixture {
protected:
    ui::Found dot() const { return ui->pane().identified("server-status-dot"); }
    std::string text() const { return ui->pane().identified("server-status-text").node().text; }
};

TEST_F(ServerRowTest, TheDotAndTextFollowEachRefresh) {
    show();
    EXPECT_EQ(ui->pane().identified("network-account-server").title(), "Network account server");
    EXPECT_EQ(dot().node().symbol, "dot-filled");
    EXPECT_EQ(dot().layout("controlSize"), "small");
    EXPECT_EQ(dot().color(), ui::Color::clear) << "no server: the colour of none";
    EXPECT_EQ(text(), " ");

    configure({{"dir.test", 1, 1, true, ""}});
    refresh();
    EXPECT_EQ(dot().color(), ui::Color::green);
    EXPECT_EQ(text(), " dir.test");

    // dir.test now has 2 as its third value, and the dot turns red although CORP.TEST has 1. Two
    // servers give the text Multiple in place of a name.
    configure({{"dir.test", 1, 2, true, ""}, {"CORP.TEST", 2, 1, true, ""}});
    refresh();
    EXPECT_EQ(dot().color(), ui::Color::red);
    EXPECT_EQ(text(), " Multiple");
}

TEST_F(ServerRowTest, AServerNameIsShownAsItIsNeverAsAFormat) {
    configure({{"%@ %s %d", 1, 1, true, ""}});
    show();
    EXPECT_EQ(text(), " %@ %s %d");
    EXPECT_TRUE(ui->pane().identified("server-status-text").node().key.empty()) << "not looked up";
}

TEST_F(ServerRowTest, EditOpensTheServersSheetWithoutAskingAndDoneClosesIt) {
    show();
    openServers();
    EXPECT_TRUE(prompt.requests.empty()) << "no authentication to look";
    ASSERT_TRUE(ui->tap(ui->identified("network-servers-done")));
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(row->showDetailView.peek());
}

} // namespace
