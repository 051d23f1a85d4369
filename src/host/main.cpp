// accounts-pane: the stand-in settings application that hosts the accounts pane.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "foundation/Log.h"
#include "foundation/RunLoopScheduler.h"
#include "host/HostOptions.h"
#include "platform/Machine.h"

#ifndef PANE_DEMO_MACHINE
#define PANE_DEMO_MACHINE "examples/demo-machine.json"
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
    scheduler.run();
    watcher.join();
    logInfo("Shutting down.");
    return 0;
}
