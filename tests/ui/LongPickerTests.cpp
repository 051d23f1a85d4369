// A picker with many options: what the driver, the outline and a page see of
// it, and a piece of a body that reads only observed state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "ui/Actions.h"
#include "ui/Elements.h"
#include "ui/JsonWriter.h"
#include "ui/PageTree.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;
using nlohmann::json;

namespace {

// A picker of "Nobody" and `count` people; every fifth person but the first can't be chosen.
class ChooserView final : public View {
public:
    // Numbers people from 0, so person i has the option id "p" and i, and sits at index i + 1
    // behind "Nobody".
    explicit ChooserView(int count) {
        for (int i = 0; i < count; ++i)
            people.push_back("Person " + std::to_string(i));
    }
    // Builds the options anew on each render. The rule i > 0 && i % 5 == 0 disables Person 5, 10,
    // 15 and so on, while Person 0 can be chosen although 0 % 5 is 0.
    Element body() override {
        std::vector<PickerOption<std::string>> options;
        options.emplace_back(std::string(), Text("Nobody", "Picker option."), false, "nobody");
        for (std::size_t i = 0; i < people.size(); ++i)
            options.emplace_back(people[i], people[i], i > 0 && i % 5 == 0, "p" + std::to_string(i));
        return Form({Section({Picker(Verbatim("Chosen"), bind(chosen), std::move(options))
                                  .identifier("chooser")
                                  .disabled(locked.get())})});
    }
    std::vector<std::string> people;
    // Holds the value of the chosen option, which is the person's name and not the option's id or
    // index.
    State<std::string> chosen{""};
    State<bool> locked{false};
};

// Takes the number of people, which is why it is a plain struct made inside a test and not a
// fixture. Members are built in the order they are declared below, so scheduler and view must stay
// above host, and host above ui. The constructor runs the scheduler until idle, so the first
// render is complete.
struct ChooserWindow {
    explicit ChooserWindow(int count)
        : view(std::make_shared<ChooserView>(count)), host(view), ui(host, scheduler) {
        scheduler.runUntilIdle();
    }
    // Finds the picker again on each call, so the answer reflects the latest render.
    Found picker() { return ui.pane().identified("chooser"); }
    TestScheduler scheduler;
    std::shared_ptr<ChooserView> view;
    ViewHost host;
    TestDriver ui;
};

// The picker as a page is sent it, with its options' full paths.
json pickerOnPage(ViewHost& host, const Viewport& viewport = {}) {
    std::string text;
    JsonWriter out(text);
    writePageTree(out, project(frameOf(host), viewport));
    json found;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const json&, const std::string&)> walk = [&](const json& node,
                                                                    const std::string& parent) {
        // Inner nodes carry just their last step in "sub", to be joined to the parent's path. A
        // node with neither "sub" nor "path" passes its parent's path on to its children.
        const std::string path =
            node.contains("sub") ? parent + "/" + node["sub"].get<std::string>() : node.value("path", parent);
        // Keeps a copy with full paths written in, since the steps alone would mean nothing once
        // the node is taken out of its tree. For a picker at path P, the option "#p299" becomes
        // P/#p299.
        if (node.value("role", "") == "picker") {
            found = node;
            found["path"] = path;
            for (auto& option : found["children"])
                option["path"] = path + "/" + option["sub"].get<std::string>();
            return;
        }
        // Child nodes are looked for in any array the node has, not just "children". Array entries
        // that are not objects are passed over.
        for (const auto& [name, value] : node.items())
            if (value.is_array())
                for (const auto& child : value)
                    if (child.is_object())
                        walk(child, path);
    };
    const json tree = json::parse(text);
    for (const auto& layer : tree["layers"])
        walk(layer, "");
    return found;
}

std::vector<std::string> titles(const json& picker) {
    std::vector<std::string> result;
    for (const auto& option : picker["children"])
        result.push_back(option["title"]);
    return result;
}

} // namespace

TEST(LongPicker, TheDriverReadsAndChoosesEveryOption) {
    ChooserWindow window(300);
    auto options = window.picker().options();
    // 300 people and "Nobody".
    ASSERT_EQ(options.size(), 301u);
    EXPECT_EQ(options.front(), "Nobody");
    EXPECT_EQ(options.back(), "Person 299");
    EXPECT_EQ(window.picker().selectedOption(), "Nobody");

    EXPECT_TRUE(window.ui.choose(window.picker(), "Person 299"));
    EXPECT_EQ(window.view->chosen.peek(), "Person 299");
    EXPECT_EQ(window.picker().selectedOption(), "Person 299");

    // 10 is a multiple of 5, so this option is listed but disabled.
    EXPECT_FALSE(window.picker().optionEnabled("Person 10"));
    EXPECT_FALSE(window.ui.choose(window.picker(), "Person 10")) << "a disabled option is refused";
    EXPECT_FALSE(window.ui.choose(window.picker(), "Person 1000")) << "no such option";
    // The refused choices must leave the last accepted one in place.
    EXPECT_EQ(window.view->chosen.peek(), "Person 299");

    // Person 1 can normally be chosen, so the refusals below can come only from the picker being
    // disabled.
    window.view->locked.set(true);
    window.scheduler.runUntilIdle();
    EXPECT_FALSE(window.picker().optionEnabled("Person 1"));
    EXPECT_FALSE(window.ui.choose(window.picker(), "Person 1")) << "a disabled picker chooses nothing";
}

TEST(LongPicker, TheOutlineListsEveryOptionAsOptionNodesWould) {
    ChooserWindow window(300);
    ASSERT_TRUE(window.ui.choose(window.picker(), "Person 7"));
    const std::string text = outline(window.host);
    // The line break in the searched text matters: it shows that no marker follows the title, so
    // "Nobody" is no longer selected and Person 299 is neither selected nor disabled.
    EXPECT_NE(text.find("option “Nobody”\n"), std::string::npos);
    EXPECT_NE(text.find("option “Person 7” [selected]\n"), std::string::npos);
    EXPECT_NE(text.find("option “Person 5” [disabled]\n"), std::string::npos);
    EXPECT_NE(text.find("option “Person 299”\n"), std::string::npos);
}

TEST(LongPicker, APageGetsTheSelectedOptionUntilItAsksForAllAndChoosesByPath) {
    ChooserWindow window(300);
    ASSERT_TRUE(window.ui.choose(window.picker(), "Person 42"));

    auto picker = pickerOnPage(window.host);
    EXPECT_EQ(titles(picker), std::vector<std::string>{"Person 42"})
        << "a closed menu carries its choice only";
    EXPECT_EQ(picker["rows"]["total"], 301);
    // The index counts "Nobody", so Person 42 is at 43. The page learns where its single option
    // belongs among the 301.
    EXPECT_EQ(picker["rows"]["first"], 43);
    EXPECT_EQ(picker["children"][0]["selected"], true);

    // The person opens the menu: the page asks for every option.
    const std::string path = picker["path"];
    // The range is half open, so 0 to 301 covers every option.
    picker = pickerOnPage(window.host, {{path, {0, 301}}});
    const auto all = titles(picker);
    ASSERT_EQ(all.size(), 301u);
    EXPECT_EQ(all[0], "Nobody");
    EXPECT_EQ(all[300], "Person 299");
    // Person 5 is at index 6, one further than its number. Index 7 is Person 6, which can be
    // chosen, and for it the "disabled" entry is left out instead of being written as false.
    EXPECT_EQ(picker["children"][6]["disabled"], true) << "Person 5";
    EXPECT_FALSE(picker["children"][7].contains("disabled"));

    // What the page sends back is the option's path.
    const std::string last = picker["children"][300]["path"];
    EXPECT_EQ(last, path + "/#p299");
    // The action names the picker by its path and the choice by the option's path. This is the
    // same result the driver reaches by title.
    EXPECT_TRUE(perform(window.host, makeAction(ActionKind::choose, path, last)).performed);
    EXPECT_EQ(window.view->chosen.peek(), "Person 299");
}

TEST(LongPicker, AShortPickerKeepsItsOptionsAsNodes) {
    ChooserWindow window(3);
    const Found picker = window.picker();
    // A short list has no separate choices record and keeps one child node per option: three
    // people and "Nobody" make four. The driver's options() must read the same from either form,
    // so a test on one form does not cover the other.
    EXPECT_FALSE(picker.node().choices);
    ASSERT_EQ(picker.node().children.size(), 4u);
    EXPECT_EQ(picker.options(), (std::vector<std::string>{"Nobody", "Person 0", "Person 1", "Person 2"}));
    EXPECT_EQ(titles(pickerOnPage(window.host)).size(), 4u) << "all of them go to the page";
}

namespace {

// A body whose costly piece reads only `names`.
class PiecesView final : public View {
public:
    // The heading is read by the body itself, the names inside the function given to ObservedPart.
    // Reading names out here instead would tie the whole body to it, and changing the names would
    // run the body again.
    Element body() override {
        ++bodies;
        return VStack({Verbatim(heading.get()), ObservedPart([this] {
                                                    ++pieces;
                                                    return Verbatim(names.get());
                                                }).id("names")});
    }
    State<std::string> heading{"Heading"};
    State<std::string> names{"Ana, Ben"};
    // Plain counters and not State, because they are raised during rendering and must not
    // themselves ask for another render.
    int bodies = 0;
    int pieces = 0;
};

} // namespace

TEST(ObservedPart, RendersAgainOnlyWhenWhatItReadChanges) {
    TestScheduler scheduler;
    auto view = std::make_shared<PiecesView>();
    ViewHost host(view);
    TestDriver ui(host, scheduler);
    scheduler.runUntilIdle();
    ASSERT_EQ(view->pieces, 1);

    view->heading.set("Another heading");
    scheduler.runUntilIdle();
    // The first render counted one body and one piece; the new heading adds a body and leaves the
    // piece at one.
    EXPECT_EQ(view->bodies, 2);
    EXPECT_EQ(view->pieces, 1) << "the body around it changed, not the piece";
    EXPECT_NE(outline(host).find("“Ana, Ben”"), std::string::npos) << "the piece is still shown";

    view->names.set("Ana, Ben, Cleo");
    scheduler.runUntilIdle();
    // The reverse case: the names add a run of the piece and leave the body's count at two.
    EXPECT_EQ(view->pieces, 2);
    EXPECT_EQ(view->bodies, 2) << "the piece alone renders again";
    EXPECT_NE(outline(host).find("“Ana, Ben, Cleo”"), std::string::npos);
}
