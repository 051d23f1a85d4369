/*
 * Drives the group sheet through its controls and compares what it shows with the shared edit
 * model and the machine's records. Edits stay in the model until OK has authenticated and saved,
 * so Cancel or a refused prompt leaves the record as it was. Each test starts with openGroup,
 * which loads the group before any control is used.
 */
#include "SheetFixture.h"

namespace pane::testing {
namespace {

using ui::Role;
using GroupSheet = SheetFixture;

TEST_F(GroupSheet, TheNewUUIDButtonMakesADifferentUUIDEachTimeAndCancelKeepsTheRecord) {
    const auto guid = machine->groupByName("team")->guid;
    openGroup(group("team"));
    EXPECT_EQ(ui->textField("UUID").value(), guid);
    const auto button = ui->identified("new-uuid");
    EXPECT_EQ(button.help(), "Create a new UUID.");
    ui->tap(button);
    const auto first = ui->textField("UUID").value();
    ui->tap(ui->identified("new-uuid"));
    const auto second = ui->textField("UUID").value();
    EXPECT_NE(first, guid);
    EXPECT_NE(first, second);
    EXPECT_EQ(second.size(), 36u);
    // Parsing and printing must give back the identical text, so the field holds the canonical
    // spelling: 32 hex digits and four hyphens, 36 characters in all.
    EXPECT_TRUE(UUID::parse(second) && UUID::parse(second)->string() == second);
    ui->tap("Cancel");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(machine->groupByName("team")->guid, guid);
    EXPECT_EQ(root->groupDismissed, 1);
}

TEST_F(GroupSheet, TheGroupIDFieldStoresOnlyANewNumber) {
    openGroup(group("team"));
    // Attached after opening, so the load is not counted. 600 is already the value, and the empty
    // text and "six" are no numbers, so none of the three may notify.
    NotificationCounter gid(model().gid);
    ui->type("Group ID", "600");
    ui->type("Group ID", "");
    ui->type("Group ID", "six");
    EXPECT_EQ(gid.count(), 0);
    ui->type("Group ID", "4294967294");
    EXPECT_EQ(model().gid.peek(), 4294967294);
}

TEST_F(GroupSheet, OKAuthenticatesSavesAndThenCloses) {
    openGroup(group("team"));
    ui->type("Group name", "crew");
    ui->type("Group ID", "700");
    std::string nameWhenClosed;
    // Runs when the sheet's visibility changes and looks up group 700 at that moment. Checking the
    // machine only at the end could not tell saving before closing from saving after it.
    const auto subscription =
        root->showGroup.subscribe([&] { nameWhenClosed = machine->groupByID(700) ? "crew" : "unsaved"; });
    okAsAdministrator();
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(nameWhenClosed, "crew");
    EXPECT_EQ(machine->groupByID(700)->name, "crew");
    EXPECT_EQ(root->groupDismissed, 1);
}

TEST_F(GroupSheet, ACancelledAuthenticationKeepsTheSheetAndItsEdits) {
    openGroup(group("team"));
    ui->type("Group ID", "700");
    prompt.cancel();
    ui->tap("OK");
    EXPECT_TRUE(ui->sheetShown());
    EXPECT_EQ(ui->textField("Group ID").value(), "700");
    // The typed 700 survives in the sheet only; nothing has been written.
    EXPECT_FALSE(machine->groupByID(700));
}

TEST_F(GroupSheet, AGroupWithoutRecordShowsNoIDAndCannotBeSaved) {
    openGroup(group("team"));
    model().recordExists.set(false);
    // Lets the sheet take up the changed flag before its controls are read.
    ui->settle();
    EXPECT_EQ(ui->textField("Group ID").value(), "");
    EXPECT_FALSE(ui->textField("Group name").enabled());
    EXPECT_FALSE(ui->button("OK").enabled());
    // Return must not get round the disabled OK button, while Escape still closes the sheet.
    EXPECT_FALSE(ui->pressKey("return"));
    EXPECT_TRUE(ui->pressKey("escape"));
    EXPECT_FALSE(ui->sheetShown());
}

} // namespace
} // namespace pane::testing
