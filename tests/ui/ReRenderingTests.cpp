// A render evaluates only the bodies of views whose observed state changed, and
// keeps the rest of the tree as it was.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// A view whose body did not run has no entry at all. Comparing the whole map therefore proves both
// which bodies ran, how often, and that no other did.
std::map<std::string, int> bodies; // view name → bodies evaluated

// Both inputs are states read inside the body, so a change to either one is enough to evaluate
// this row without its parent.
class RowView final : public View {
public:
    explicit RowView(std::string rowName) : name(std::move(rowName)) {}
    Element body() override {
        ++bodies[name.get()];
        return HStack({Verbatim(name.get()), Verbatim(starred.get() ? "★" : "☆")});
    }
    State<std::string> name;
    State<bool> starred{false};
};

class CaptionView final : public View {
public:
    Element body() override {
        ++bodies["caption"];
        return Verbatim(caption);
    }
    std::string caption; // written by the parent's update, not observed
};

class ListView final : public View {
public:
    Element body() override {
        ++bodies["list"];
        std::vector<Element> rows;
        // Each row gets two functions: one makes the view, the other hands the current name to a
        // row that is kept. Setting an equal name is no change, so such a row is not evaluated.
        // The id ties a row to its name and not to its position.
        for (const auto& name : names.get())
            rows.push_back(ObservedChild<RowView>([name] { return std::make_shared<RowView>(name); },
                                                  [name](RowView& row) { row.name.set(name); })
                               .id(name));
        // Reading the title here makes the list depend on it. The copy is then passed down through
        // the caption's update.
        const std::string text = title.get();
        rows.push_back(Child<CaptionView>([] { return std::make_shared<CaptionView>(); },
                                          [text](CaptionView& caption) { caption.caption = text; })
                           .id("caption"));
        return VStack(std::move(rows));
    }
    State<std::vector<std::string>> names{std::vector<std::string>{"ana", "ben", "cleo"}};
    State<std::string> title{"Users"};
};

struct ReRendering : ::testing::Test {
    // Runs after the members below are built, so counts left by their construction are dropped
    // too.
    void SetUp() override { bodies.clear(); }
    TestScheduler scheduler;
    std::shared_ptr<ListView> list = std::make_shared<ListView>();
    ViewHost host{list};
    TestDriver ui{host, scheduler};

    // The cast is unchecked: the id must belong to a row on screen, never to "caption". The
    // reference is good only while that row stays in the tree.
    RowView& row(const std::string& name) { return static_cast<RowView&>(*ui.pane().byId(name).node().view); }
};

} // namespace

TEST_F(ReRendering, AChangeInOneRowEvaluatesThatRowOnlyAndKeepsTheOtherRowsNodes) {
    // Holds on to the node as it was before the change, to compare its children with those of the
    // later tree.
    const auto benBefore = ui.pane().byId("ben").ref();
    bodies.clear();
    row("ana").starred.set(true);
    scheduler.runUntilIdle();
    EXPECT_EQ(bodies, (std::map<std::string, int>{{"ana", 1}}))
        << "the list and the other rows stay as they were";
    EXPECT_EQ(ui.pane().withinId("ana").texts(), (std::vector<std::string>{"ana", "★"}));
    EXPECT_EQ(ui.pane().byId("ben").node().children, benBefore->children) << "ben's body is the same nodes";
}

TEST_F(ReRendering, TheParentsChangeRendersChildrenWhoseInputsAreNotObserved) {
    bodies.clear();
    list->title.set("People");
    scheduler.runUntilIdle();
    // The list ran because it reads the title. The caption ran because its text is a plain string,
    // whose change nobody could have noticed.
    EXPECT_EQ(bodies, (std::map<std::string, int>{{"list", 1}, {"caption", 1}}))
        << "rows given the same observed name stay as they were";
    EXPECT_EQ(ui.pane().withinId("caption").texts(), (std::vector<std::string>{"People"}));

    bodies.clear();
    list->names.set({"ana", "bea", "ben", "cleo"});
    scheduler.runUntilIdle();
    // Ben and cleo move down one place when bea comes in, yet only bea's body runs, as the others
    // are found again by id.
    EXPECT_EQ(bodies, (std::map<std::string, int>{{"list", 1}, {"caption", 1}, {"bea", 1}}));
    EXPECT_TRUE(ui.screen().has(Role::text, "bea"));
}

TEST_F(ReRendering, ARowDoneAgainLeavesTheRowsWhosePathsSortBesideItsInside) {
    // "ana-b" sorts between "ana" and what is inside "ana": it is a row of its own.
    list->names.set({"ana", "ana-b", "ben"});
    scheduler.runUntilIdle();
    // Ana is starred first so that her row has a changed inside, which doing "ana-b" again must
    // leave in place; the last check looks for that star.
    row("ana").starred.set(true);
    scheduler.runUntilIdle();
    bodies.clear();
    row("ana-b").starred.set(true);
    scheduler.runUntilIdle();
    EXPECT_EQ(bodies, (std::map<std::string, int>{{"ana-b", 1}}));
    EXPECT_EQ(ui.pane().withinId("ana-b").texts(), (std::vector<std::string>{"ana-b", "★"}));
    EXPECT_EQ(ui.pane().withinId("ana").texts(), (std::vector<std::string>{"ana", "★"}));
}

namespace {
// Returns the same element from every body: a node others hold too.
class KeptElementView final : public View {
public:
    // Every render puts the same stored element into a new stack, and only the number beside it
    // changes.
    Element body() override { return VStack({kept, Verbatim(std::to_string(count.get()))}); }
    Element kept = HStack({Verbatim("kept"), Verbatim("twice")});
    State<int> count{0};
};
} // namespace

TEST(KeptElements, AnElementABodyKeepsIsRenderedAnewEachTimeAndStaysAsItWasBuilt) {
    TestScheduler scheduler;
    auto view = std::make_shared<KeptElementView>();
    ViewHost host{view};
    TestDriver ui{host, scheduler};
    // Two rounds are needed: the second renders the element after it has already been through a
    // render. Counting from 1 makes the first round a real change from 0.
    for (int i = 1; i <= 2; ++i) {
        view->count.set(i);
        scheduler.runUntilIdle();
        EXPECT_EQ(ui.pane().texts(), (std::vector<std::string>{"kept", "twice", std::to_string(i)}));
    }
    EXPECT_TRUE(view->kept.node().path.empty()) << "the view's own element is never the rendered node";
    // The children are checked as well, since copying only the outer node would still leave these
    // shared with the rendered tree.
    for (const auto& child : view->kept.node().children)
        EXPECT_TRUE(child->path.empty());
}
