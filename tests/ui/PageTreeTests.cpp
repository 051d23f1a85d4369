// What a page is sent: patches between two renders, and lazy rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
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

// Checks that the patch between two projected trees, applied the way a page applies it, yields the
// newer tree, and that a long list is sent as a window of rows. Trees and patches are written as
// JSON, and a small patcher edits the old tree's JSON by path until it should equal the new one.
// State is changed between two projections, and the scheduler must run until idle before each so
// that the host has rendered. A person's id becomes the row's id, so a person renamed or moved
// remains the same row.
struct Person {
    std::string id;
    std::string name;
    bool operator==(const Person&) const = default;
};

class PeopleView final : public View {
public:
    // The button's action copies the person, because the loop variable refers into a list that a
    // later set() replaces.
    Element body() override {
        std::vector<Element> rows;
        for (const auto& person : people.get())
            rows.push_back(HStack({Verbatim(person.name),
                                   Button(Verbatim("Info"), [this, person] { opened.push_back(person.id); })
                                       .identifier("info")})
                               .id(person.id));
        // Both forms have the id "detail" and so the same path, but they differ in kind and
        // content. Switching wide should therefore replace the node where it stands.
        Element detail = wide.get() ? VStack({Verbatim("Wide"), Verbatim("detail")}).id("detail")
                                    : HStack({Verbatim("Narrow")}).id("detail");
        return VStack({Section(std::move(rows), Verbatim(title.get())).id("people"), detail})
            .sheet(bind(editing), [this] { return TextField(Verbatim("Name"), bind(draft)); });
    }

    // Three rows, so that the cases can work on a middle row with neighbours on both sides.
    State<std::vector<Person>> people{std::vector<Person>{{"a", "Ana"}, {"b", "Ben"}, {"c", "Cleo"}}};
    State<std::string> title{"People"};
    State<bool> wide{false};
    State<bool> editing{false};
    State<std::string> draft{""};
    std::vector<std::string> opened;
};

// Joins each inner node's "sub" to its parent's path, as the page does.
json& expanded(json& node) {
    // "paletteColors" is passed over because its entries are not nodes of the tree.
    for (auto& [name, value] : node.items())
        if (value.is_array() && name != "paletteColors")
            for (auto& child : value) {
                if (!child.is_object())
                    continue;
                if (child.contains("sub")) {
                    // Relies on the node's own path being complete already, so the walk goes from
                    // the top down: a child gets its path before its own children are visited.
                    child["path"] = node["path"].get<std::string>() + "/" + child["sub"].get<std::string>();
                    // Dropped once joined, so nodes compare equal whether they came from a whole
                    // tree or from a patch.
                    child.erase("sub");
                }
                if (child.contains("path"))
                    expanded(child);
            }
    return node;
}

// The layers carry full paths from the start, which is what expanded() needs to begin its joining.
json written(const PageTree& tree) {
    std::string text;
    JsonWriter out(text);
    writePageTree(out, tree);
    auto whole = json::parse(text);
    for (auto& layer : whole["layers"])
        expanded(layer);
    return whole;
}

json patchOf(const PageTree& before, const PageTree& after) {
    std::string text;
    JsonWriter out(text);
    writePatch(out, before, after);
    return json::parse(text);
}

// Applies a patch the way the page does, to the JSON of the tree.
class Patcher {
public:
    // Expects JSON from written(), since nodes are searched for by their full paths.
    explicit Patcher(json tree) : tree_(std::move(tree)) {}

    json apply(const json& patch) {
        // Taken by copy, because the patch is const and the op's node gets its paths filled in.
        // Operations apply in order, each to the result of those before it, so a path must be
        // valid at its turn.
        for (auto op : patch) {
            if (op.contains("node"))
                expanded(op["node"]);
            const auto kind = op["op"].get<std::string>();
            if (kind == "replace") {
                auto [list, index] = locate(op["path"]);
                (*list)[index] = op["node"];
            } else if (kind == "remove") {
                auto [list, index] = locate(op["path"]);
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
            } else if (kind == "insert") {
                json& siblings = childrenOf(op["parent"]);
                siblings.insert(siblings.begin() + position(siblings, op["before"]), op["node"]);
            } else if (kind == "move") {
                auto [list, index] = locate(op["path"]);
                // The node is copied before it is erased, and the target position is worked out
                // after. Moving a to the end of [a, b, c] leaves [b, c], whose size 2 is the right
                // place to insert. A position taken before the erase would be 3, past the end.
                json node = (*list)[index];
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
                list->insert(list->begin() + position(*list, op["before"]), node);
            } else if (kind == "rows") {
                // Updates only the figures of the window. The rows themselves come and go through
                // the other operations.
                auto [list, index] = locate(op["path"]);
                (*list)[index]["rows"] = {
                    {"first", op["first"]}, {"total", op["total"]}, {"estimate", op["estimate"]}};
            } else {
                ADD_FAILURE() << "unknown operation " << op;
            }
        }
        return tree_;
    }

private:
    // Gives the index of the sibling to insert in front of, or the end of the list when before is
    // null. An unknown sibling fails the test but still returns a usable index, so the remaining
    // operations can run.
    static std::ptrdiff_t position(const json& siblings, const json& before) {
        if (before.is_null())
            return static_cast<std::ptrdiff_t>(siblings.size());
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i]["path"] == before)
                return static_cast<std::ptrdiff_t>(i);
        ADD_FAILURE() << "no sibling " << before;
        return 0;
    }
    // Returns a reference into the tree for the caller to edit. The list of layers has no node of
    // its own and is handled apart, which is how an insert can add a sheet.
    json& childrenOf(const json& parent) {
        if (parent == "")
            return tree_["layers"];
        auto [list, index] = locate(parent);
        return (*list)[index]["children"];
    }
    // Returns the containing array and an index instead of the node, because removing and moving
    // need the array. The pointer leads into tree_ and should be used before the next operation
    // changes it. A path that is not found throws, which ends the test at the first wrong
    // operation.
    std::pair<json*, std::size_t> locate(const json& path) {
        std::pair<json*, std::size_t> found{nullptr, 0};
        search(tree_["layers"], path, found);
        if (!found.first)
            throw std::runtime_error("no node " + path.dump());
        return found;
    }
    // Searches depth first and stops at the first match: once found.first is set, the loops on the
    // way back up end too.
    static void search(json& list, const json& path, std::pair<json*, std::size_t>& found) {
        for (std::size_t i = 0; i < list.size() && !found.first; ++i) {
            if (list[i]["path"] == path) {
                found = {&list, i};
                return;
            }
            for (auto& [name, value] : list[i].items())
                if (value.is_array() && name != "paletteColors")
                    search(value, path, found);
        }
    }
    json tree_;
};

struct PatchCase {
    const char* name;
    std::function<void(PeopleView&)> change;
    // Each operation, and the end of the path it is about.
    std::vector<std::pair<std::string, std::string>> expected;
    // Runs before the first projection, so what it does belongs to the old tree. Dismissing a
    // sheet, for example, needs one already open. It comes last with a default so that other cases
    // can leave it out.
    std::function<void(PeopleView&)> before = {};
};

class PatchTest : public ::testing::TestWithParam<PatchCase> {};

// An insert names a parent instead of a path, so the parent's path with "/…" stands for it in the
// expected lists.
std::string pathOf(const json& op) {
    return op.contains("path") ? op["path"].get<std::string>() : op["parent"].get<std::string>() + "/…";
}

} // namespace

TEST_P(PatchTest, ThePatchTurnsTheOldTreeIntoTheNewOne) {
    const auto& param = GetParam();
    TestScheduler scheduler;
    auto view = std::make_shared<PeopleView>();
    ViewHost host(view);
    // Most cases leave this empty, and calling an empty std::function would throw.
    if (param.before)
        param.before(*view);
    scheduler.runUntilIdle();
    const PageTree before = project(frameOf(host), {});
    param.change(*view);
    scheduler.runUntilIdle();
    const PageTree after = project(frameOf(host), {});

    const json patch = patchOf(before, after);
    // Stops here on a mismatch, because the loop below uses the patch's index to read the expected
    // list.
    ASSERT_EQ(patch.size(), param.expected.size()) << patch.dump(1);
    for (std::size_t i = 0; i < patch.size(); ++i) {
        EXPECT_EQ(patch[i]["op"], param.expected[i].first) << patch.dump(1);
        const auto path = pathOf(patch[i]);
        const auto& end = param.expected[i].second;
        // The table gives just the end of a path. The length is checked first, since the unsigned
        // subtraction would wrap around for a path shorter than the expected end.
        EXPECT_TRUE(path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
            << path << " should end with " << end;
    }
    // The main check: whatever operations were chosen, applying them must give the new tree's
    // layers.
    EXPECT_EQ(Patcher(written(before)).apply(patch)["layers"], written(after)["layers"]);
}

// The cases pin down how small a patch should be. A changed name replaces the text inside the row
// and not the row. A rename that also reorders is one move and one replace, because the id is
// kept, with no remove and insert. The header's title belongs to the section node, so changing it
// replaces the whole section.
INSTANTIATE_TEST_SUITE_P(
    TreePairs, PatchTest,
    ::testing::Values(
        PatchCase{"TextChanged",
                  [](PeopleView& v) {
                      v.people.set({{"a", "Ana"}, {"b", "Benno"}, {"c", "Cleo"}});
                  },
                  {{"replace", "#people/#b/0"}}},
        PatchCase{"RowInsertedInTheMiddle",
                  [](PeopleView& v) {
                      v.people.set({{"a", "Ana"}, {"z", "Bea"}, {"b", "Ben"}, {"c", "Cleo"}});
                  },
                  {{"insert", "#people/…"}}},
        PatchCase{"RowMovedByARename",
                  [](PeopleView& v) {
                      // Person a gets a new name and goes last. The other two keep their order, so
                      // a single move is enough.
                      v.people.set({{"b", "Ben"}, {"c", "Cleo"}, {"a", "Zora"}});
                  },
                  {{"move", "#people/#a"}, {"replace", "#people/#a/0"}}},
        PatchCase{"RowRemoved",
                  [](PeopleView& v) {
                      v.people.set({{"a", "Ana"}, {"c", "Cleo"}});
                  },
                  {{"remove", "#people/#b"}}},
        PatchCase{"SheetPresented", [](PeopleView& v) { v.editing.set(true); }, {{"insert", "/…"}}},
        PatchCase{"SheetDismissed",
                  [](PeopleView& v) { v.editing.set(false); },
                  {{"remove", "!sheet0"}},
                  [](PeopleView& v) { v.editing.set(true); }},
        PatchCase{"TypedIntoTheSheet",
                  [](PeopleView& v) { v.draft.set("Z"); },
                  {{"replace", "!sheet0/c"}},
                  [](PeopleView& v) { v.editing.set(true); }},
        PatchCase{"WholeSubtreeReplaced", [](PeopleView& v) { v.wide.set(true); }, {{"replace", "#detail"}}},
        PatchCase{
            "SectionHeaderChanged", [](PeopleView& v) { v.title.set("Folk"); }, {{"replace", "#people"}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PageTree, AnUnchangedTreeNeedsNoPatchAndSharesItsNodes) {
    TestScheduler scheduler;
    auto view = std::make_shared<PeopleView>();
    ViewHost host(view);
    scheduler.runUntilIdle();
    const auto frame = frameOf(host);
    const auto first = project(frame, {});
    const auto second = project(frame, {});
    EXPECT_EQ(patchOf(first, second), json::array());
    // Compares the pointers and not the contents, so two equal but separate copies would fail.
    EXPECT_EQ(first.layers[0], second.layers[0]) << "written once, shared";
}

namespace {

class LongListView final : public View {
public:
    // The names are set before the first render and not changed afterwards, so a plain vector does
    // instead of State.
    explicit LongListView(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            names.push_back("user" + std::to_string(i));
    }
    // The identifier "info" repeats in each row, and the action stores its own row's name, so
    // opened shows which button was really pressed.
    Element body() override {
        std::vector<Element> rows;
        for (const auto& name : names)
            rows.push_back(
                HStack({Verbatim(name),
                        Button(Verbatim("Info"), [this, name] { opened = name; }).identifier("info")})
                    .id(name));
        return Form({Section(std::move(rows), Verbatim("Users")).id("users")});
    }
    std::vector<std::string> names;
    std::string opened;
};

// Returns the ids of the rows sent and copies the node holding them into section, where the caller
// reads the total and the first index. If no node has "rows", section keeps what it held before.
std::vector<std::string> rowIds(const json& tree, json& section) {
    std::vector<std::string> ids;
    std::function<void(const json&)> walk = [&](const json& node) {
        if (node.contains("rows")) {
            section = node;
            for (const auto& row : node["children"]) {
                const auto path = row["path"].get<std::string>();
                // The id is what follows the last "#": a path ending in "#users/#user42" gives
                // "user42". The rows need full paths for this, so the tree has to come from
                // written().
                ids.push_back(path.substr(path.rfind('#') + 1));
            }
            return;
        }
        for (const auto& [name, value] : node.items())
            if (value.is_array())
                for (const auto& child : value)
                    if (child.is_object())
                        walk(child);
    };
    walk(tree);
    return ids;
}

} // namespace

TEST(LazyRows, AListOfTenThousandSendsOnlyTheViewportsRowsAndTheDriverStillTapsTheLast) {
    TestScheduler scheduler;
    auto view = std::make_shared<LongListView>(10000);
    ViewHost host(view);
    TestDriver ui(host, scheduler);
    scheduler.runUntilIdle();

    json section;
    const auto first = written(project(frameOf(host), {}));
    auto ids = rowIds(first, section);
    // Asserted, because front() on an empty list would be undefined.
    ASSERT_EQ(ids.size(), defaultRows) << "a page that asked for nothing sees the first rows";
    EXPECT_EQ(ids.front(), "user0");
    EXPECT_EQ(section["rows"]["total"], 10000);
    EXPECT_EQ(section["rows"]["first"], 0);
    // Bounds the size of the first page by the rows shown, not by the ten thousand in the list.
    EXPECT_LT(first.dump().size(), 64u * 1024);

    // The page scrolled to the end and asked for what it shows there; the window's
    // server told the host, which realized those rows.
    const PageTree before = project(frameOf(host), {});
    // The host must hear of the range and render before the tree is projected, since only realized
    // rows are sent.
    host.setViewports({ViewHost::RowRanges{{section["path"], {9980, 10000}}}});
    scheduler.runUntilIdle();
    const PageTree atEnd = project(frameOf(host), {{section["path"], {9980, 10000}}});
    ids = rowIds(written(atEnd), section);
    // 20 rows were asked for and 20 more come before them, so the window starts at 9980 - 20 =
    // 9960. The list ends at 10000, so nothing follows.
    EXPECT_EQ(ids.size(), 40u) << "the rows asked for and a margin before them";
    EXPECT_EQ(ids.back(), "user9999");
    EXPECT_EQ(section["rows"]["first"], 9960);
    // The same round trip as in the patch cases, this time for a jump from the first rows to the
    // last, where the window's figures have to change as well.
    EXPECT_EQ(Patcher(written(before)).apply(patchOf(before, atEnd))["layers"], written(atEnd)["layers"]);

    // The views, the driver and the outline see every row.
    ASSERT_TRUE(ui.tap(ui.pane().withinId("user9999").identified("info")));
    // The name was captured by the row's own action, so this shows that the tap reached the last
    // row's button and not another "info".
    EXPECT_EQ(view->opened, "user9999");
    EXPECT_NE(outline(host).find("user9999"), std::string::npos);
}
