// accounts-pane: the stand-in settings application that hosts the accounts pane.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "foundation/Log.h"
#include "foundation/RunLoopScheduler.h"
#include "host/HostOptions.h"
#include "host/WindowServer.h"
#include "platform/Machine.h"
#include "ui/SampleView.h"
#include "ui/Undo.h"
#include "ui/ViewHost.h"

#ifndef PANE_DEMO_MACHINE
#define PANE_DEMO_MACHINE "examples/demo-machine.json"
#endif
#ifndef PANE_WEB_FOLDER
#define PANE_WEB_FOLDER "src/host/web"
#endif

int main(int argc, char** argv) {
    using namespace pane;
    const auto parsed = parseHostOptions({argv + 1, argv + argc});
    if (!parsed.options) {
        std::cerr << "accounts-pane: " << parsed.error << "\n\n" << hostUsage();
        return 2;
    }
    const HostOptions& options = *parsed.options;
    if (options.help) {
        std::cout << hostUsage();
        return 0;
    }

    std::unique_ptr<Machine> machine;
    try {
        const auto file = machineFileToUse(options, PANE_DEMO_MACHINE);
        machine = Machine::load(file);
        machine->createMissingHomeFolders();
    } catch (const MachineFileError& error) {
        std::cerr << "accounts-pane: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "accounts-pane: " << error.what() << "\n";
        return 2;
    }

    // Signals are taken by a watcher thread, so the run loop stops between two
    // pieces of work, never inside one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    RunLoopScheduler scheduler;
    std::thread watcher([&] {
        int received = 0;
        sigwait(&signals, &received);
        scheduler.stop();
    });

    logInfo(fmt::format("{} users, {} groups", machine->users().size(), machine->groups().size()));

    // Until the pane's own root view is there, the window shows the toolkit's sample.
    auto undoProxy = std::make_shared<ui::UndoProxy>();
    ui::ViewHost host(std::make_shared<ui::SampleView>(), undoProxy);
    WindowServer window(PANE_WEB_FOLDER);
    window.show(host);
    std::string error;
    if (!window.start(options.port, error)) {
        std::cerr << "accounts-pane: " << error << "\n";
        scheduler.stop();
        pthread_kill(watcher.native_handle(), SIGTERM);
        watcher.join();
        return 2;
    }
    // The address holds the window's token: it goes to the person who started
    // the program, never to the log.
    std::cout << "The pane's window: " << window.address() << std::endl;

    scheduler.run();
    window.stop();
    watcher.join();
    logInfo("Shutting down.");
    return 0;
}
