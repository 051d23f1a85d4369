// The test driver: finding what a person sees and doing what a person does.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "platform/KeyState.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// Checks that a driver finds elements by role, label or id, acts on them as a person would and
// refuses what a person could not do. A fixture ties together a scheduler, a view the test also
// holds, a host that renders it and a driver over host and scheduler. Tests act through the driver
// and then peek at the view's state or counters, so the screen and the model behind it are checked
// together. State set directly on the view needs ui.settle() before the driver is asked about the
// screen.
class SettingsView final : public View {
public:
    // The disabled conditions read guests and locked with get() while the body runs, so a change
    // to either takes effect through a new render. "Password" is deliberately ambiguous as a
    // label: it is both the secure field's label and the text of the note, and the role or the
    // identifier tells the two apart.
    Element body() override {
        return Form({
                        Section({Toggle(Verbatim("Allow guests"), bind(guests)).toggleStyleSwitch(),
                                 Toggle(Verbatim("Limit websites"), bind(limit)).disabled(!guests.get()),
                                 Picker<std::optional<int>>(Verbatim("Log in as"), bind(login),
                                                            {{std::nullopt, Verbatim("Off")},
                                                             {1, Verbatim("Ana")},
                                                             {2, Verbatim("Ben"), /*disabled=*/true}})},
                                Verbatim("Guest")),
                        Section({TextField(Verbatim("User name"), bind(name))
                                     .focused([this] { return nameFocused.get(); },
                                              [this](bool on) { nameFocused.set(on); }),
                                 SecureField(Verbatim("Password"), bind(password))
                                     .focused([this] { return passwordFocused.get(); },
                                              [this](bool on) { passwordFocused.set(on); }),
                                 Text("Password", "Label for password.")
                                     .font(Font::subheadline)
                                     .foregroundColor(Color::secondary)
                                     .identifier("note")},
                                Verbatim("Identity"))
                            .disabled(locked.get()),
                        Section({Button(Verbatim("Save"), [this] { ++saves; })
                                     .keyboardShortcut(KeyboardShortcut::defaultAction())
                                     .help("Saves the name."),
                                 Button(Verbatim("Close"), [this] { ++closes; })
                                     .keyboardShortcut("escape", command),
                                 Button(Verbatim("Delete"), [this] { ++deletes; })
                                     .role(ButtonRole::destructive)
                                     .keyboardShortcut("D", command)}),
                        Verbatim("ana").contextMenu(
                            {Button(Verbatim("Advanced Options…"), [this] { ++advanced; })}),
                    })
            .formStyleGrouped();
    }

    // With guests false and limit true, "Limit websites" starts switched on but disabled, so a
    // toggle that wrongly got through would show as limit turning false.
    State<bool> guests{false};
    State<bool> limit{true};
    // No value is a choice of its own here: std::nullopt is the value of the "Off" option, so the
    // picker has a selected option from the first render.
    State<std::optional<int>> login{std::nullopt};
    State<std::string> name{std::string("Ana")};
    State<std::string> password{std::string()};
    // The two focus flags are independent and the view does not clear one when the other is set.
    // Exclusive focus therefore has to arrive through the setters given to focused().
    State<bool> nameFocused{false};
    State<bool> passwordFocused{false};
    State<bool> locked{false};
    // Plain integers are enough, because body() does not display them and a press needs no new
    // render to be counted.
    int saves = 0, closes = 0, deletes = 0, advanced = 0;
};

// Members are built in the order declared, and the later ones take the earlier: host needs view,
// ui needs host and scheduler. Keep that order when adding members. A new fixture is made for each
// test, so state and counters start afresh.
struct DriverTest : ::testing::Test {
    TestScheduler scheduler;
    std::shared_ptr<SettingsView> view = std::make_shared<SettingsView>();
    ViewHost host{view};
    TestDriver ui{host, scheduler};
};

} // namespace

TEST_F(DriverTest, FindsByRoleAndLabelInsideSectionsAndReadsProperties) {
    const auto identity = ui.section("Identity");
    EXPECT_EQ(ui.screen().within(identity).textField("User name").value(), "Ana");
    // Looked up by identifier, since its text is also the secure field's label. Title and key are
    // equal here, and the second argument of Text comes back as the comment.
    const auto note = ui.identified("note");
    EXPECT_EQ(note.title(), "Password");
    EXPECT_EQ(note.key(), "Password");
    EXPECT_EQ(note.comment(), "Label for password.");
    EXPECT_EQ(note.font(), Font::subheadline);
    EXPECT_EQ(note.color(), Color::secondary);
    EXPECT_EQ(ui.button("Save").help(), "Saves the name.");
    EXPECT_EQ(ui.picker("Log in as").options(), (std::vector<std::string>{"Off", "Ana", "Ben"}));
    EXPECT_EQ(ui.picker("Log in as").selectedOption(), "Off");
    // Asking for a missing element throws, whereas has() below answers false.
    EXPECT_THROW(ui.button("Nowhere"), NotFound);
    // The field is on screen but belongs to "Identity", so a search narrowed to "Guest" must miss
    // it.
    EXPECT_FALSE(ui.screen().within(ui.section("Guest")).has(Role::textField, "User name"));
}

TEST_F(DriverTest, DisabledIsInheritedAndRefusesActions) {
    EXPECT_FALSE(ui.screen().toggle("Limit websites").enabled());
    // A refused action returns false instead of throwing, and refusal() then holds the reason as
    // text.
    EXPECT_FALSE(ui.toggle("Limit websites"));
    EXPECT_TRUE(view->limit.peek()) << "a refused toggle changes nothing";
    EXPECT_NE(ui.refusal().find("disabled"), std::string::npos);

    // Asserted rather than expected, since the steps below need guests to be on. The driver's own
    // action is followed by a query without a settle() between them.
    ASSERT_TRUE(ui.toggle("Allow guests"));
    EXPECT_TRUE(ui.screen().toggle("Limit websites").enabled());
    ASSERT_TRUE(ui.toggle("Limit websites"));
    EXPECT_FALSE(view->limit.peek());

    // The lock is set on the section, not on the fields, so the field can be disabled only by
    // inheriting it.
    view->locked.set(true);
    ui.settle();
    EXPECT_FALSE(ui.textField("User name").enabled()) << "from its section";
    EXPECT_FALSE(ui.type("User name", "Zed"));
    EXPECT_EQ(view->name.peek(), "Ana");
}

TEST_F(DriverTest, ChoosesPickerOptionsButNotDisabledOnes) {
    ASSERT_TRUE(ui.choose("Log in as", "Ana"));
    EXPECT_EQ(view->login.peek(), 1);
    EXPECT_EQ(ui.picker("Log in as").selectedOption(), "Ana");
    // "Ben" is listed but disabled and "Nobody" is not listed; choose() answers false to both.
    EXPECT_FALSE(ui.picker("Log in as").optionEnabled("Ben"));
    EXPECT_FALSE(ui.choose("Log in as", "Ben"));
    EXPECT_FALSE(ui.choose("Log in as", "Nobody"));
    // Login holds 1 from the first choice, so this checks a real change back from 1 to no value.
    ASSERT_TRUE(ui.choose("Log in as", "Off"));
    EXPECT_EQ(view->login.peek(), std::nullopt);
}

TEST_F(DriverTest, TypingFocusesTheFieldAndTakesFocusFromTheOther) {
    // Gives the first field the focus so that it has something to lose when the second is typed
    // into.
    ASSERT_TRUE(ui.focus(ui.textField("User name")));
    EXPECT_TRUE(view->nameFocused.peek());
    // No focus call comes before this: typing itself has to move the focus.
    ASSERT_TRUE(ui.type("Password", "s3cret"));
    EXPECT_EQ(view->password.peek(), "s3cret");
    EXPECT_TRUE(view->passwordFocused.peek());
    EXPECT_FALSE(view->nameFocused.peek());
    EXPECT_TRUE(ui.screen().secureField("Password").focused());
}

TEST_F(DriverTest, KeyboardShortcutsPressTheirButtons) {
    // The counter is a pointer to member, so a row of the table can name which of the view's
    // counters its key should raise.
    struct Case {
        std::string key;
        unsigned modifiers;
        int SettingsView::*counter;
        bool answered;
    };
    // The Delete shortcut is declared as "D" with command. Both "d" with command and "D" with
    // command and shift must reach it, so neither letter case nor the added shift prevents the
    // match. Leaving out command must prevent it, for Delete as for Close.
    for (const auto& c : std::vector<Case>{{"return", noModifiers, &SettingsView::saves, true},
                                           {"escape", command, &SettingsView::closes, true},
                                           {"escape", noModifiers, &SettingsView::closes, false},
                                           {"d", command, &SettingsView::deletes, true},
                                           {"D", command | shift, &SettingsView::deletes, true},
                                           {"d", noModifiers, &SettingsView::deletes, false}}) {
        // One view serves the whole table, so counts build up: deletes goes from 0 to 1 with "d"
        // and from 1 to 2 with "D". Comparing with the count just before keeps a case independent
        // of those above it.
        const int before = (*view).*c.counter;
        EXPECT_EQ(ui.pressKey(c.key, c.modifiers), c.answered) << c.key << " " << c.modifiers;
        EXPECT_EQ((*view).*c.counter, before + (c.answered ? 1 : 0)) << c.key << " " << c.modifiers;
    }
}

TEST_F(DriverTest, ContextMenuItemsAreFoundOnlyThroughTheirMenu) {
    // A menu's items are not part of the screen's own scope; contextMenu(row) opens a scope in
    // which they can be found.
    EXPECT_FALSE(ui.has(Role::button, "Advanced Options…"));
    const auto row = ui.screen().text("ana");
    ASSERT_TRUE(ui.tap(ui.contextMenu(row).button("Advanced Options…")));
    EXPECT_EQ(view->advanced, 1);
}

TEST_F(DriverTest, TheOutlineShowsTheTreeWithSecureFieldsAsDots) {
    // Six characters are typed while the outline is expected to show eight dots, so the dots do
    // not give away the length.
    ASSERT_TRUE(ui.type("Password", "s3cret"));
    const std::string text = ui.outline();
    EXPECT_NE(text.find("form (grouped)"), std::string::npos) << text;
    // The toggle is on and disabled at once, because guests has not been turned on in this test.
    EXPECT_NE(text.find("toggle “Limit websites” on [disabled]"), std::string::npos) << text;
    EXPECT_NE(text.find("secureField “Password” = ••••••••"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_NE(text.find("button “Delete” [destructive] [⌘D]"), std::string::npos) << text;
}

namespace {

// Rows keyed by name, each with a progress child of the same id.
class RowsView final : public View {
public:
    // Row ids come from the names and are distinct, while the id "progress" repeats in each row.
    // That repetition is what makes a lookup ambiguous until it is narrowed to a row.
    Element body() override {
        std::vector<Element> rows;
        for (const auto& name : names.get())
            rows.push_back(HStack({Verbatim(name), ProgressView().id("progress")}).id(name));
        // This row has an id and is in the list, so a failed lookup shows that hidden nodes are
        // skipped, not merely that the id is unknown.
        rows.push_back(Verbatim("Hidden").id("hidden-row").hidden());
        return List(std::move(rows)).id("rows").sheet(bind(showSheet), [] {
            return Form({Verbatim("In front").id("front")});
        });
    }

    State<std::vector<std::string>> names{std::vector<std::string>{"ana", "ben"}};
    State<bool> showSheet{false};
};

struct DriverByIdTest : ::testing::Test {
    TestScheduler scheduler;
    std::shared_ptr<RowsView> view = std::make_shared<RowsView>();
    ViewHost host{view};
    TestDriver ui{host, scheduler};
};

} // namespace

TEST_F(DriverByIdTest, FindsTheOneNodeWithAnIdAndNarrowsToTellSharedIdsApart) {
    // The name is the row's first child, so it is the first of the row's texts.
    EXPECT_EQ(ui.byId("ben").texts().front(), "ben");
    EXPECT_EQ(ui.screen().withinId("ben").byId("progress").role(), Role::progress);
    // Equal paths show that the narrowed and the unnarrowed search reach the same node.
    EXPECT_EQ(ui.screen().withinId("rows").byId("ana").path(), ui.byId("ana").path());
    EXPECT_FALSE(ui.screen().hasId("nobody"));
    // The optional form gives an empty answer where byId() throws.
    EXPECT_FALSE(ui.screen().byIdIfAny("nobody"));
    EXPECT_THROW(ui.byId("nobody"), NotFound);
    EXPECT_FALSE(ui.screen().hasId("hidden-row")) << "a hidden node is not seen";

    // One id on a single row again is found without narrowing.
    view->names.set({"ana"});
    // The new list is seen only after a render. With "ben" gone a single "progress" is left, so
    // the id is no longer ambiguous.
    ui.settle();
    EXPECT_TRUE(ui.screen().hasId("progress"));
}

TEST_F(DriverByIdTest, AnIdSharedInTheScopeIsRefusedWithThePathsOfEach) {
    // Caught by hand instead of with EXPECT_THROW, because the message is examined too. FAIL()
    // covers the case where nothing is thrown.
    try {
        ui.byId("progress");
        FAIL() << "an ambiguous id was answered";
    } catch (const Ambiguous& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("2 nodes have the id “progress”"), std::string::npos) << message;
        // A node with an id adds "/#" and that id to its parent's path, so the message should name
        // the two children by their rows' paths.
        EXPECT_NE(message.find(ui.byId("ana").path() + "/#progress"), std::string::npos) << message;
        EXPECT_NE(message.find(ui.byId("ben").path() + "/#progress"), std::string::npos) << message;
    }
    EXPECT_THROW(ui.screen().hasId("progress"), Ambiguous) << "no quiet yes or no either";
    EXPECT_THROW(ui.byId(""), NotFound);
}

TEST_F(DriverByIdTest, TheScreenFindsInTheFrontLayerAndThePaneBehindIt) {
    view->showSheet.set(true);
    ui.settle();
    ASSERT_TRUE(ui.sheetShown());
    // An unscoped search looks in the front layer, here the sheet; pane() reaches the layer behind
    // it.
    EXPECT_EQ(ui.byId("front").title(), "In front");
    EXPECT_THROW(ui.byId("ana"), NotFound) << "the sheet covers the rows";
    EXPECT_EQ(ui.pane().byId("ana").texts().front(), "ana");
}

namespace {

// A button that reads the key state when it acts, as "Delete User" does.
class KeyReadingView final : public View {
public:
    // The key state is read inside the action and not in the body, so an entry records what was
    // down at the moment of the press.
    Element body() override {
        return Button(Verbatim("Delete"),
                      [this] {
                          seen.push_back({key_state::isKeyDown(key_state::leftOption),
                                          key_state::isKeyDown(key_state::rightOption)});
                      })
            .keyboardShortcut("D", command);
    }
    std::vector<std::pair<bool, bool>> seen; // left, right
};

} // namespace

TEST(DriverKeysTest, HeldKeysGoWithEveryActionUntilLetGo) {
    TestScheduler scheduler;
    const auto view = std::make_shared<KeyReadingView>();
    ViewHost host{view};
    TestDriver ui{host, scheduler};

    ui.holdKeys({"AltLeft"});
    ui.tap("Delete");
    // The shortcut asks for command alone, yet it must still answer with option added, as it would
    // be while a person holds that key.
    ui.pressKey("D", command | option);
    // A second call replaces the held keys instead of adding to them: the third entry expects the
    // left option up and the right one down.
    ui.holdKeys({"AltRight", "ShiftLeft"});
    ui.tap("Delete");
    ui.releaseKeys();
    ui.tap("Delete");

    // One entry per action, in order: a tap and a key press with the left option, a tap with the
    // right, and a tap after release.
    const std::vector<std::pair<bool, bool>> expected{
        {true, false}, {true, false}, {false, true}, {false, false}};
    EXPECT_EQ(view->seen, expected);
    EXPECT_FALSE(key_state::isKeyDown(key_state::leftOption)) << "nothing stays held after the test";
}
