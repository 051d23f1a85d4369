// A long list realizes only the rows some page shows (and those the driver asks
// for); the others keep their place and identity, and the driver and the
// outline still reach every row.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/PageTree.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// Measures which rows of a long list the host holds after a viewport move, a driver lookup, an
// outline or a change of length. The tree's unrealized flags, the appear and disappear hooks and a
// count of deferred builders give separate views of the same thing, so a row kept or dropped
// wrongly shows up. A test hands ranges to the host, settles, and compares the realized rows with
// the ranges widened by a margin. Projecting with the same ranges then gives what a page would be
// sent. This counter is shared by the tests, so the fixture resets it.
int rowsShown = 0; // rows on screen, by their appear and disappear hooks

class EntryView final : public View {
public:
    explicit EntryView(std::string entryName) : name(std::move(entryName)) {}
    Element body() override {
        // The identifiers "note" and "edit" repeat in each row, so tests narrow to a row by its id
        // first. The sheet's text includes the name, which tells whose sheet is showing.
        return HStack({Verbatim(name), TextField(Verbatim("Note"), bind(note)).identifier("note"),
                       Button(Verbatim("Edit"), [this] { editing.set(true); }).identifier("edit")})
            .sheet(bind(editing), [this] { return VStack({Verbatim("Editing " + name)}); })
            .onAppear([] { ++rowsShown; })
            .onDisappear([] { --rowsShown; });
    }
    std::string name;
    // Lives in the row's view, so typed text lasts as long as that view is kept.
    State<std::string> note;
    State<bool> editing{false};
};

std::string entry(std::size_t i) {
    return "entry" + std::to_string(i);
}

class LongListView final : public View {
public:
    Element body() override {
        std::vector<Element> rows;
        for (std::size_t i = 0; i < count.get(); ++i) {
            const std::string name = entry(i);
            // The id comes from the name and not from the position, which keeps a row's path
            // stable as the list changes. The factory copies the name because the loop's own
            // variable ends with the iteration.
            rows.push_back(Child<EntryView>([name] { return std::make_shared<EntryView>(name); }).id(name));
        }
        return Form({Section(std::move(rows), Verbatim("Entries")).id("entries")});
    }
    State<std::size_t> count{10000};
};

// Rows the host keeps on either side of a viewport: the range 5000 to 5030 realizes 30 + 2 *
// around rows.
constexpr std::size_t around = ViewHost::realizedMargin;

struct LongLists : ::testing::Test {
    // The assignment in the initializer is the point; the value is not used. Members are
    // initialized in declaration order, so this must stay above host or the rows of the first
    // render would be wiped from the count.
    int counted = (rowsShown = 0); // before the first render
    TestScheduler scheduler;
    std::shared_ptr<LongListView> list = std::make_shared<LongListView>();
    ViewHost host{list};
    TestDriver ui{host, scheduler};

    // Looked up on each call, so a test reads the section of the current tree and not one kept
    // from an earlier render.
    NodeRef entries() const { return ui.pane().byId("entries").ref(); }
    std::vector<std::string> realized() const {
        std::vector<std::string> names;
        for (const auto& row : entries()->children)
            if (!row->unrealized)
                names.push_back(row->id);
        return names;
    }
    // The range is half open, as viewports are: names(0, 3) gives entry0, entry1 and entry2.
    std::vector<std::string> names(std::size_t first, std::size_t last) const {
        std::vector<std::string> result;
        for (std::size_t i = first; i < last; ++i)
            result.push_back(entry(i));
        return result;
    }
    // Stands for a single page showing the rows from first up to but not including last. It
    // settles before returning, so callers can check the realized rows at once.
    void showPage(std::size_t first, std::size_t last) {
        host.setViewports({ViewHost::RowRanges{{entries()->path, {first, last}}}});
        ui.settle();
    }
};

} // namespace

TEST_F(LongLists, AListOfTenThousandRealizesTheFirstRowsAndTheDriverStillTapsRow9999) {
    EXPECT_EQ(entries()->children.size(), 10000u) << "every row keeps its place";
    EXPECT_EQ(realized(), names(0, defaultRows)) << "a page that asked for nothing is sent the first rows";
    EXPECT_EQ(rowsShown, static_cast<int>(defaultRows));

    const auto last = ui.pane().byId(entry(9999));
    EXPECT_FALSE(last.node().unrealized) << "the driver finds the row off screen and realizes it";
    // Found by what it shows: the search looks through every row and keeps only the one it found.
    EXPECT_TRUE(ui.pane().has(Role::text, "entry9997"));
    ASSERT_TRUE(ui.tap(ui.pane().withinId(entry(9999)).identified("edit")));
    EXPECT_TRUE(ui.sheetShown());
    EXPECT_TRUE(ui.sheet().has(Role::text, "Editing entry9999"));
    // The two extra rows are entry9999, asked for by id, and entry9997, found by its text. The
    // rows the search passed over were not kept.
    EXPECT_EQ(realized().size(), defaultRows + 2);
    EXPECT_EQ(rowsShown, static_cast<int>(defaultRows) + 2);
}

TEST_F(LongLists, AMovedViewportRealizesTheNewRowsAndLetsGoOfTheOld) {
    showPage(5000, 5030);
    EXPECT_EQ(realized(), names(5000 - around, 5030 + around));
    EXPECT_EQ(rowsShown, static_cast<int>(30 + 2 * around)) << "the first rows went off screen";

    // What the page is sent is what the host realized: every row in its window is drawn.
    const auto tree = project(frameOf(host), Viewport{{entries()->path, {5000, 5030}}});
    // Follows the first child from level to level until the lazy section, which works because the
    // list is the first thing in this form.
    const PageNode* section = tree.layers.front().get();
    while (!section->lazy)
        section = section->slots[0].front().get();
    EXPECT_EQ(section->total, 10000u);
    EXPECT_EQ(section->first, 5000 - margin);
    for (const auto& row : section->slots[0])
        EXPECT_FALSE(row->slots[0].empty()) << row->path << " was sent empty";

    // Two pages, one that asked for nothing: the union of their windows.
    host.setViewports({ViewHost::RowRanges{{entries()->path, {5000, 5030}}}, ViewHost::RowRanges{}});
    ui.settle();
    // The two windows lie far apart, so their union in list order is simply one after the other.
    auto both = names(0, defaultRows);
    auto further = names(5000 - around, 5030 + around);
    both.insert(both.end(), further.begin(), further.end());
    EXPECT_EQ(realized(), both);
}

TEST_F(LongLists, TheOutlineListsEveryRowAndLetsGoOfThemAfterwards) {
    // The driver's outline realizes the rows it prints, unlike the free function used below, which
    // prints the tree as it stands.
    const std::string outline = ui.outline();
    EXPECT_NE(outline.find("“entry0”"), std::string::npos);
    EXPECT_NE(outline.find("“entry9999”"), std::string::npos);
    EXPECT_EQ(outline.find("not realized"), std::string::npos);
    EXPECT_EQ(realized().size(), defaultRows) << "the memory comes back once it is printed";
    EXPECT_EQ(rowsShown, static_cast<int>(defaultRows));
    // Before "::" the name lookup ignores the fixture's member called ui and finds the namespace,
    // so this calls the free function.
    EXPECT_NE(ui::outline(host).find("row “entry9999” [not realized]"), std::string::npos)
        << "the plain outline of the rendered tree names the rows it lacks";
}

TEST_F(LongLists, ARealizedRowsStateSurvivesAViewportChange) {
    ASSERT_TRUE(ui.type(ui.pane().withinId(entry(40)).identified("note"), "call back"));
    showPage(30, 60);
    // Row 40 is outside 50 to 80 and stays only through the margin. Had it been let go, the lookup
    // would bring back a new view with an empty note, so the text shows that the old view
    // survived.
    showPage(50, 80);
    EXPECT_EQ(ui.pane().withinId(entry(40)).identified("note").value(), "call back")
        << "a row that stays in the window keeps its view";

    ASSERT_TRUE(ui.tap(ui.pane().withinId(entry(45)).identified("edit")));
    ASSERT_TRUE(ui.sheetShown());
    showPage(8000, 8030);
    EXPECT_TRUE(ui.sheetShown()) << "the row presenting the sheet stays realized";
    EXPECT_TRUE(ui.sheet().has(Role::text, "Editing entry45"));
    EXPECT_FALSE(host.find(ui.pane().byId(entry(45)).path())->unrealized);
    EXPECT_TRUE(ui.dismiss());
    // Moves the window once more, so the host decides again which rows to keep now that no sheet
    // holds entry45.
    showPage(8010, 8040);
    EXPECT_EQ(realized(), names(8010 - around, 8040 + around)) << "once it closed, the row is let go";
}

TEST_F(LongLists, RowsLetGoOfKeepTheirPlaceAndIdentityWhenTheListChanges) {
    showPage(5000, 5030);
    const auto before = ui.pane().byId(entry(5010)).path();
    // Row 5010 is still inside the shorter list, so its path can be compared before and after.
    list->count.set(9000);
    ui.settle();
    EXPECT_EQ(entries()->children.size(), 9000u);
    EXPECT_EQ(ui.pane().byId(entry(5010)).path(), before) << "paths are keyed by id, realized or not";
    EXPECT_EQ(realized(), names(5000 - around, 5030 + around));
    // The viewport still asks for rows from 5000 on, far past the new end, yet the fifty rows must
    // be there.
    list->count.set(50);
    ui.settle();
    EXPECT_EQ(realized().size(), 50u) << "a short list is realized whole";
}

namespace {

// Raised by the row builders. The test using it has no fixture, so it resets the count itself.
int rowsBuilt = 0;

class DeferredListView final : public View {
public:
    // Each run makes ten thousand row entries, but a row's content is left to its builder, which
    // is run when the row is realized.
    Element body() override {
        std::vector<Element> rows;
        for (std::size_t i = 0; i < 10000; ++i)
            rows.push_back(LazyRow(entry(i), [i] {
                ++rowsBuilt;
                return Verbatim(entry(i));
            }));
        return Section(std::move(rows)).id("entries");
    }
};

} // namespace

TEST(LazyRowContent, IsBuiltOnlyForTheRowsRealized) {
    rowsBuilt = 0;
    TestScheduler scheduler;
    ViewHost host(std::make_shared<DeferredListView>());
    TestDriver ui(host, scheduler);
    EXPECT_EQ(rowsBuilt, static_cast<int>(defaultRows));
    EXPECT_EQ(ui.pane().byId("entries").node().children.size(), 10000u);

    // Reset so that only the work caused by the lookup is counted: the default rows built again,
    // plus row 9999.
    rowsBuilt = 0;
    EXPECT_EQ(ui.pane().byId(entry(9999)).node().text, "entry9999") << "built when the driver asks for it";
    EXPECT_EQ(rowsBuilt, static_cast<int>(defaultRows) + 1)
        << "the list's body ran again, building what it shows";
}

TEST_F(LongLists, APageIsSentOnlyRowsTheHostRealizedAndGetsTheRestOnceTheyAre) {
    const Viewport atEnd{{entries()->path, {9980, 10000}}};
    auto section = [](const PageTree& tree) {
        const PageNode* node = tree.layers.front().get();
        while (!node->lazy)
            node = node->slots[0].front().get();
        return node;
    };
    // The host still has just the first rows realized, so none of the rows this page wants can be
    // sent, though the total is already right.
    const auto early = project(frameOf(host), atEnd); // before the host heard of the viewport
    EXPECT_TRUE(section(early)->slots[0].empty()) << "no row is sent empty";
    EXPECT_EQ(section(early)->total, 10000u);

    host.setViewports({atEnd});
    ui.settle();
    const auto late = project(frameOf(host), atEnd);
    // The list ends at 10000, so the margin adds rows before the range and none after it.
    ASSERT_EQ(section(late)->slots[0].size(), 20 + margin);
    EXPECT_EQ(section(late)->first, 9980 - margin);
    EXPECT_EQ(section(late)->slots[0].back()->path, entries()->path + "/#entry9999");
}
