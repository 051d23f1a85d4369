// The toolkit's sample view, and the window's JSON of it.

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/JsonRenderer.h"
#include "ui/SampleView.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {
// Members are initialised in the order they are declared: the host needs the view, and the driver
// needs both the host and the scheduler. Moving the driver up would hand it objects that are not
// yet constructed.
struct SampleViewTest : ::testing::Test {
    TestScheduler scheduler;
    std::shared_ptr<SampleView> view = std::make_shared<SampleView>();
    ViewHost host{view};
    TestDriver ui{host, scheduler};
};
} // namespace

TEST_F(SampleViewTest, AddingAnItemThroughTheSheet) {
    ASSERT_TRUE(ui.tap("Add Item…"));
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_FALSE(ui.button("Add").enabled()) << "nothing typed yet";
    // Return stands for the sheet's default action, the Add button. While that button is disabled
    // the key press is refused, so pressKey gives false.
    EXPECT_FALSE(ui.pressKey("return"));
    ASSERT_TRUE(ui.type("Name", "Quinces"));
    ASSERT_TRUE(ui.pressKey("return"));
    EXPECT_FALSE(ui.sheetShown());
    // The texts of a section start with its header, so "Items" comes before the three rows. The
    // new item is last because it is pushed to the back of the list.
    EXPECT_EQ(ui.section("Items").texts(), (std::vector<std::string>{"Items", "Apples", "Pears", "Quinces"}));
}

TEST_F(SampleViewTest, CancelAddsNothingAndTheToggleShowsTheCount) {
    ASSERT_TRUE(ui.tap("Add Item…"));
    ASSERT_TRUE(ui.type("Name", "Plums"));
    ASSERT_TRUE(ui.tap("Cancel"));
    // Reads the state itself rather than the screen. Cancel just lowers the sheet flag, so the
    // list still has its two starting entries although "Plums" was typed.
    EXPECT_EQ(view->items.peek().size(), 2u);
    // showDetails starts as false, and the body then puts an empty element where the count would
    // be, so the text must be missing until the toggle is switched.
    EXPECT_FALSE(ui.screen().has(Role::text, "2 items"));
    ASSERT_TRUE(ui.toggle("Show details"));
    EXPECT_EQ(ui.identified("item-count").title(), "2 items");
}

TEST(JsonRenderer, WritesTheTreeButNeverASecureValueNorAHiddenNode) {
    TestScheduler scheduler;
    struct Secrets final : View {
        Element body() override {
            return Form({SecureField(Verbatim("Password"), Binding<std::string>::constant("hunter2")),
                         TextField(Verbatim("Name"), Binding<std::string>::constant("<b>Ana</b>")),
                         Verbatim("secret note").hidden(),
                         Button(Verbatim("OK"), [] {}).disabled().keyboardShortcut("d", command)});
        }
    };
    ViewHost host(std::make_shared<Secrets>());
    scheduler.runUntilIdle();
    const auto json = toJson(host);
    const std::string text = json.dump();
    // The whole dumped text is searched, not one field, so the password would be found under
    // whatever key it had slipped into.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret note"), std::string::npos) << text;
    // The path goes down from the first layer through its nested children to the form that the
    // body returned. A change in how the host wraps the root view would shift these indexes.
    const auto& form = json["layers"][0]["children"][0]["children"][0];
    EXPECT_EQ(form["role"], "form");
    EXPECT_EQ(form["children"][0]["role"], "secureField");
    // The node of the secure field is present with its role; it is the value key that is left out,
    // not merely emptied.
    EXPECT_FALSE(form["children"][0].contains("value"));
    EXPECT_EQ(form["children"][1]["value"], "<b>Ana</b>") << "the page escapes; the data stays as typed";
    // The button is the fourth element in the body but has index 2 here, because the hidden note
    // before it is not written at all.
    EXPECT_EQ(form["children"][2]["disabled"], true);
    EXPECT_EQ(form["children"][2]["shortcut"]["command"], true);
    EXPECT_EQ(json["undo"], nullptr);
}

TEST(JsonRenderer, SendsPicturesABrowserDrawsAndNamesTheOthers) {
    TestScheduler scheduler;
    struct Pictures final : View {
        Element body() override {
            auto png = std::make_shared<const std::vector<std::uint8_t>>(
                std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A});
            auto tiff =
                std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'I', 'I', 42, 0});
            return VStack({Image({"ana", png, {}, 32, 32}).identifier("png"),
                           Image({"ben", tiff, {}, {}, {}}).identifier("tiff")});
        }
    };
    ViewHost host(std::make_shared<Pictures>());
    scheduler.runUntilIdle();
    const auto stack = toJson(host)["layers"][0]["children"][0]["children"][0];
    // Six bytes make two full groups of three, hence eight base64 characters and no padding at the
    // end.
    EXPECT_EQ(stack["children"][0]["src"], "data:image/png;base64,iVBORw0K");
    EXPECT_EQ(stack["children"][0]["width"], 32);
    // The second picture has data too, but its format is not one that is sent, so its node comes
    // without a src.
    EXPECT_FALSE(stack["children"][1].contains("src"));
}

TEST(JsonRenderer, NamesWhatHasNoWordsAndLinksAnErrorLineToItsField) {
    TestScheduler scheduler;
    struct Named final : View {
        State<std::string> name;
        Element body() override {
            return VStack({Button(SystemImage("person-circle"), [] {}).accessibilityLabel("Change Picture"),
                           TextField(Verbatim("Account Name"), bind(name)).identifier("account-name"),
                           Verbatim("The name is taken.").errorLine("account-name"),
                           Verbatim("Plain text.")});
        }
    };
    ViewHost host(std::make_shared<Named>());
    scheduler.runUntilIdle();
    const auto stack = toJson(host)["layers"][0]["children"][0]["children"][0];
    EXPECT_EQ(stack["children"][0]["accessibilityLabel"], "Change Picture");
    EXPECT_EQ(stack["children"][2]["error"], true);
    // The value is the identifier passed to errorLine, and it equals the one on the text field
    // above. That equality is what ties the message to its field, so the two strings must change
    // together.
    EXPECT_EQ(stack["children"][2]["errorField"], "account-name");
    EXPECT_FALSE(stack["children"][3].contains("error"));
    // The field was given no accessibility label, and the key is then absent rather than empty.
    EXPECT_FALSE(stack["children"][1].contains("accessibilityLabel"));
}
