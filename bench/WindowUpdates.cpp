// The pane's window at 1,000 and 10,000 users: the first complete payload, and
// how long a patch takes to be ready (and how big it is) after a row's "Info"
// is tapped, a character is typed into a sheet, the directory renames a user,
// or the page scrolls to rows it lacks.
// Resident memory is reported after the load and after the interactions.
//
// Each payload is what the window's server sends a page that has not scrolled:
// the layers projected for the default viewport, then patches between projections.

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "accounts/AccountsController.h"
#include "foundation/TestScheduler.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform/AccountAdministration.h"
#include "platform/DirectoryNotifier.h"
#include "support/TestSupport.h"
#include "ui/Actions.h"
#include "ui/JsonWriter.h"
#include "ui/PageTree.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"
#include "views/AccountsView.h"

using namespace pane;
using namespace pane::testing;

namespace {

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::size_t nodesIn(const ui::PageNode& node) {
    std::size_t count = 1;
    for (const auto& slot : node.slots)
        for (const auto& child : slot)
            count += nodesIn(*child);
    return count;
}

// The root view over a machine of `users` users (every tenth a member of one of
// `users / 10` groups, a few administrators) with a page that has the first payload.
class Window {
public:
    explicit Window(int users) {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        builder.admin("zoe", "Zoe Admin", 501);
        for (int i = 0; i < users; ++i) {
            const std::string name = "user" + std::to_string(i);
            const std::string full =
                (i % 20 == 0 ? std::string("Émile Berg") : "Ann Lee " + std::to_string(i));
            if (i % 500 == 0)
                builder.admin(name, full, 1000 + i);
            else
                builder.user(name, full, 1000 + i);
        }
        for (int g = 0; g < users / 10; ++g)
            builder.group("group" + std::to_string(g), "Team " + std::to_string(g), 20000 + g,
                          {"user" + std::to_string(g * 10)});
        builder.loggedIn("zoe");
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        notifier = std::make_unique<DirectoryNotifier>(machine);
    }
    ~Window() {
        prompt.reset();
        driver.reset();
        host.reset();
        view.reset();
        scheduler.runUntilIdle();
        notifier.reset();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }

    // Shows the pane, lets the load finish and writes the first payload; its size in bytes.
    std::size_t show() {
        view = std::make_shared<AccountsView>();
        host = std::make_unique<ui::ViewHost>(view);
        driver = std::make_unique<ui::TestDriver>(*host, scheduler);
        prompt = std::make_unique<CredentialPrompt>(host->window());
        driver->settle();
        sent = ui::project(ui::frameOf(*host), {});
        std::string out;
        ui::JsonWriter json(out);
        ui::writePageTree(json, sent);
        return out.size();
    }

    // Runs what is queued and writes the patch from the tree the page has; its size.
    std::size_t patch() {
        scheduler.runUntilIdle();
        auto now = ui::project(ui::frameOf(*host), viewport);
        std::string out;
        ui::JsonWriter json(out);
        ui::writePatch(json, sent, now);
        sent = std::move(now);
        return out.size();
    }

    bool act(ui::ActionKind kind, const std::string& path, const std::string& value = {},
             unsigned modifiers = ui::noModifiers) {
        ui::Action action;
        action.kind = kind;
        action.path = path;
        action.value = value;
        action.modifiers = modifiers;
        return ui::perform(*host, action).performed;
    }

    void rename(const std::string& name, const std::string& fullName) {
        auto data = *machine->userByName(name);
        data.fullName = fullName;
        machine->updateUser(data);
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<DirectoryNotifier> notifier;
    std::shared_ptr<AccountsView> view;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> driver;
    std::unique_ptr<CredentialPrompt> prompt;
    ui::PageTree sent;
    ui::Viewport viewport; // what the page asked for
};

void FirstPayload(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    std::size_t elements = 0;
    // Per phase, from the first round only: later rounds reuse what the allocator kept.
    // Run one size per process (a filter) for figures that start clean.
    double atStart = residentMegabytes();
    double withMachine = 0;
    double shown = 0;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>(users);
        window->scheduler.runUntilIdle();
        if (first)
            withMachine = residentMegabytes();
        state.ResumeTiming();
        bytes = window->show();
        state.PauseTiming();
        elements = 0;
        for (const auto& layer : window->sent.layers)
            elements += nodesIn(*layer);
        if (first)
            shown = residentMegabytes();
        first = false;
        window.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["nodes"] = static_cast<double>(elements);
    state.counters["resident_MB_start"] = atStart;
    state.counters["resident_MB_machine"] = withMachine;
    state.counters["resident_MB"] = shown;
}

// One interaction and its undoing, each until its patch is ready; 1,000 rounds at most.
void interact(benchmark::State& state, const std::function<void(Window&)>& prepare,
              const std::function<void(Window&, bool forth)>& step) {
    Window window(static_cast<int>(state.range(0)));
    window.show();
    prepare(window);
    window.patch();
    const double afterLoad = residentMegabytes();
    std::size_t bytes = 0;
    std::size_t largest = 0;
    std::size_t rounds = 0;
    bool forth = true;
    for (auto _ : state) {
        step(window, forth);
        bytes = window.patch();
        largest = std::max(largest, bytes);
        forth = !forth;
        ++rounds;
    }
    state.counters["patch_bytes_max"] = static_cast<double>(largest);
    state.counters["resident_MB_loaded"] = afterLoad;
    state.counters["resident_MB_after"] = residentMegabytes();
    state.counters["rounds"] = static_cast<double>(rounds);
}

std::string infoOf(Window& window, const std::string& user) {
    const auto guid = window.machine->userByName(user)->guid;
    // The automatic-login picker lists the user under the same id: the row is the one in the list.
    return window.driver->pane().withinId("users").withinId(guid).identified("info").path();
}

void InfoTapped(benchmark::State& state) {
    std::string info;
    interact(
        state, [&](Window& window) { info = infoOf(window, "user7"); },
        [&](Window& window, bool forth) {
            if (forth) {
                if (!window.act(ui::ActionKind::tap, info))
                    state.SkipWithError("Info was refused");
            } else {
                // The detail sheet's Cancel answers Command-Escape.
                if (!window.act(ui::ActionKind::pressKey, "", "escape", ui::command))
                    state.SkipWithError("the sheet did not close");
            }
        });
}

void TypedIntoSheet(benchmark::State& state) {
    std::string field;
    interact(
        state,
        [&](Window& window) {
            // Found by its row's id, as a person scrolls to it: a search by label looks through every row.
            window.driver->tap(window.driver->pane().withinId("add-user-row").button("Add User…"));
            window.driver->type("Name", "zoe");
            window.driver->type("Password", "zoe-pw");
            window.driver->pressKey("return");
            field = window.driver->sheet().textField("Full Name").path();
        },
        [&](Window& window, bool forth) {
            if (!window.act(ui::ActionKind::type, field, forth ? "An" : "A"))
                state.SkipWithError("typing was refused");
        });
}

void UserRenamed(benchmark::State& state) {
    interact(
        state, [](Window&) {},
        [](Window& window, bool forth) { window.rename("user7", forth ? "Zelda Moss" : "Ann Lee 7"); });
}

// The page scrolls to the middle of the users and back: the rows it lacks are realized.
void Scrolled(benchmark::State& state) {
    std::string users;
    interact(
        state, [&](Window& window) { users = window.driver->pane().byId("users").path(); },
        [&](Window& window, bool forth) {
            const std::size_t first = forth ? static_cast<std::size_t>(state.range(0)) / 2 : 0;
            window.viewport = {{users, {first, first + 30}}};
            window.host->setViewports({window.viewport});
        });
}

} // namespace

BENCHMARK(FirstPayload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InfoTapped)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(TypedIntoSheet)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(UserRenamed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(Scrolled)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1000);

BENCHMARK_MAIN();
