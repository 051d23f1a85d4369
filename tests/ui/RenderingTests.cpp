// Re-rendering, view state, kept child views and the life-cycle hooks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// The two observed values drive rendering, while the log is a plain vector, so hooks can append to
// it without asking for another render.
struct Model {
    Observed<std::vector<std::string>> names{std::vector<std::string>{"ana", "ben"}};
    Observed<int> counter{0};
    std::vector<std::string> log;
};

// A row with state of its own: a counter of taps.
class RowView final : public View {
public:
    RowView(Model& model, std::string name) : model_(model), name_(std::move(name)) {}
    Element body() override {
        return HStack({Verbatim(name_),
                       Button(Verbatim("Tap " + name_), [this] { taps.set(taps.get() + 1); }),
                       Verbatim(std::to_string(taps.get()) + " taps").identifier("taps-" + name_)})
            .onAppear([this] { model_.log.push_back("appear " + name_); })
            .onDisappear([this] { model_.log.push_back("disappear " + name_); })
            .task([this] { model_.log.push_back("task " + name_); });
    }
    // Lives as long as this view instance does: it survives the parent's renders and starts at 0
    // when a new row is made.
    State<int> taps{0};

private:
    // Only a reference, so the model must outlive every row and the list.
    Model& model_;
    std::string name_;
};

class ListView final : public View {
public:
    explicit ListView(Model& model) : model_(model) {}
    Element body() override {
        // A plain counter, so raising it inside the body does not trigger a further render.
        ++bodies;
        std::vector<Element> rows;
        // The id keys each row by name. The factory is for names that have no row yet; a kept name
        // goes on using its old view and tap count.
        for (const auto& name : model_.names.get())
            rows.push_back(
                Child<RowView>([this, name] { return std::make_shared<RowView>(model_, name); }).id(name));
        return Form({Section(std::move(rows), Verbatim("People")),
                     Verbatim("counter " + std::to_string(model_.counter.get()))
                         .onChange<int>(model_.counter.get(), [this](const int& before, const int& after) {
                             // Receives the value of the previous render and the new one, so going
                             // from 0 to 5 logs "changed 0→5" once.
                             model_.log.push_back("changed " + std::to_string(before) + "→" +
                                                  std::to_string(after));
                         })});
    }
    int bodies = 0;

private:
    Model& model_;
};

// The model comes before the root and the host because the views refer to it, and is thus
// destroyed after them. By the time a test body starts, the first render and its tasks have
// already run.
struct RenderingTest : ::testing::Test {
    TestScheduler scheduler;
    Model model;
    std::shared_ptr<ListView> root = std::make_shared<ListView>(model);
    ViewHost host{root};
    TestDriver ui{host, scheduler};
};

} // namespace

TEST_F(RenderingTest, ManyChangesBeforeTheMainQueueRunsMakeOneRender) {
    EXPECT_EQ(root->bodies, 1);
    // The three writes touch two observed values but lead to a single render, which sees only the
    // last state: counter 2 and chloe added.
    model.counter.set(1);
    model.counter.set(2);
    model.names.modify([](auto& names) { names.push_back("chloe"); });
    EXPECT_TRUE(host.needsRender());
    EXPECT_EQ(root->bodies, 1) << "rendering waits for the main queue";
    ui.settle();
    EXPECT_EQ(root->bodies, 2);
    EXPECT_TRUE(ui.screen().has(Role::text, "counter 2"));
    EXPECT_TRUE(ui.screen().has(Role::text, "chloe"));

    model.counter.set(2); // an equal value tells nobody
    ui.settle();
    EXPECT_EQ(root->bodies, 2);
}

TEST_F(RenderingTest, ARowKeepsItsStateWhileItsAccountStaysAndLosesItWhenItGoes) {
    ASSERT_TRUE(ui.tap("Tap ben"));
    ASSERT_TRUE(ui.tap("Tap ben"));
    EXPECT_EQ(ui.identified("taps-ben").node().text, "2 taps");

    // Another row comes in front: ben's row keeps its state, being keyed by name.
    model.names.modify([](auto& names) { names.insert(names.begin(), "aaron"); });
    ui.settle();
    EXPECT_EQ(ui.identified("taps-ben").node().text, "2 taps");

    // The removal needs a render of its own. Without the settle, taking ben out and putting him
    // back would fall into one render, which would see no row leave.
    model.names.modify([](auto& names) { std::erase(names, "ben"); });
    ui.settle();
    EXPECT_FALSE(ui.screen().has(Role::button, "Tap ben"));
    model.names.modify([](auto& names) { names.push_back("ben"); });
    ui.settle();
    EXPECT_EQ(ui.identified("taps-ben").node().text, "0 taps") << "a new row starts afresh";
}

TEST_F(RenderingTest, HooksRunOnceOnAppearAndDisappearAndChange) {
    // Both rows appear during the render; their tasks follow from the queue, in the same row
    // order.
    EXPECT_EQ(model.log, (std::vector<std::string>{"appear ana", "appear ben", "task ana", "task ben"}));
    model.log.clear();

    model.counter.set(5);
    ui.settle();
    EXPECT_EQ(model.log, (std::vector<std::string>{"changed 0→5"})) << "rows that stay do not appear again";
    model.log.clear();

    model.names.set({"ana"});
    ui.settle();
    EXPECT_EQ(model.log, (std::vector<std::string>{"disappear ben"}));
}

TEST(RenderingTasks, ATaskIsCancelledWhenItsViewGoesAwayBeforeItRuns) {
    TestScheduler scheduler;
    Model model;
    auto root = std::make_shared<ListView>(model);
    ViewHost host(root);
    // Rendering by hand leaves the queue alone. No TestDriver is used here, because building one
    // would already have run the tasks.
    host.render(); // the tasks are queued, not yet run
    model.names.set({"ana"});
    host.render();
    scheduler.runUntilIdle();
    // Ana's row lives through both renders, and the second does not queue her task again.
    EXPECT_EQ(std::count(model.log.begin(), model.log.end(), "task ana"), 1);
    EXPECT_EQ(std::count(model.log.begin(), model.log.end(), "task ben"), 0);
}

TEST(RenderingHost, NothingRendersAfterTheHostIsGone) {
    TestScheduler scheduler;
    Model model;
    auto root = std::make_shared<ListView>(model);
    {
        ViewHost host(root);
        scheduler.runUntilIdle();
        // Asks for a render that is still waiting when the host is destroyed at the end of this
        // block.
        model.counter.set(3);
    }
    scheduler.runUntilIdle();
    // The test's own pointer keeps the root readable. The count is still that of the first render,
    // so the waiting one did nothing.
    EXPECT_EQ(root->bodies, 1);
}
