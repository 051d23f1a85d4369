// accounts-pane: the stand-in settings application that hosts the accounts pane.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "extension/AccountsExtension.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/RunLoopScheduler.h"
#include "host/HostOptions.h"
#include "host/HostTransactions.h"
#include "host/MachineSaver.h"
#include "host/PageServer.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform-sheets/HelpSheet.h"
#include "platform/AccountAdministration.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryNotifier.h"
#include "platform/Machine.h"
#include "ui/Undo.h"
#include "ui/ViewHost.h"
#include "views/AccountsView.h"

#ifndef PANE_DEMO_MACHINE
#define PANE_DEMO_MACHINE "examples/demo-machine.json"
#endif
#ifndef PANE_WEB_FOLDER
#define PANE_WEB_FOLDER "src/host/web"
#endif
#ifndef PANE_LOCALE_FOLDER
#define PANE_LOCALE_FOLDER "locale"
#endif

namespace {
// The pane's texts come from its catalogues, found beside the program or where it was built.
void useCatalogues(const char* argv0) {
    std::error_code ignored;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (executable.empty())
        executable = std::filesystem::absolute(argv0, ignored);
    const auto folder = pane::findLocaleFolder(executable, PANE_LOCALE_FOLDER);
    if (!folder) {
        pane::logWarning("No message catalogue was found: the pane shows its texts' keys.");
        return;
    }
    std::string error;
    if (!pane::useMessageCatalogues(*folder, error))
        pane::logWarning("The message catalogue could not be read: " + error);
}
} // namespace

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
    useCatalogues(argv[0]);

    std::shared_ptr<Machine> machine;
    try {
        const auto file = machineFileToUse(options, PANE_DEMO_MACHINE);
        machine = Machine::load(file);
        machine->createMissingHomeFolders();
        // A save that was killed leaves its temporary file behind.
        if (const auto removed = atomic_file::removeStaleTemporaries(file))
            logInfo(fmt::format("Removed {} temporary files of unfinished saves.", removed));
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
    AccountAdministration::setMachine(machine);
    DirectoryNotifier notifier(machine);

    // The host's objects. The program will not quit while a host transaction
    // is open, unless a second stop signal insists.
    auto transactions = std::make_shared<HostTransactions>([&scheduler] { scheduler.stop(); });
    AccountsService::shared().setServiceHost(transactions);
    AccountsExtension::shared().setSettingsHost(std::make_shared<SettingsHost>());

    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            int received = 0;
            if (sigwait(&signals, &received) != 0 || !watching)
                return;
            if (auto said = transactions->stopRequested())
                logWarning(*said);
        }
    });

    logInfo(fmt::format("{} users, {} groups", machine->users().size(), machine->groups().size()));

    // The extension's content scene: the pane's root view in the window.
    auto undoProxy = std::make_shared<ui::UndoProxy>();
    AccountsExtensionMain::setContent([] { return std::make_shared<AccountsView>(); });
    ui::ViewHost host(AccountsExtensionMain::body().content(), undoProxy);
    PageServer window(PANE_WEB_FOLDER);
    window.show(host);
    CredentialPrompt prompt(host.window());
    // A change the program could not save is shown over the window, one alert at a time.
    ui::SheetControl saveAlert;
    MachineSaver saver(machine, [&host, &saveAlert](const std::string& sentence) {
        if (!saveAlert.isOpen())
            saveAlert = host.window()->presentAlert(sentence, std::nullopt, {});
    });
    HelpSheet help(host.window());
    window.onPresence([](bool shown) {
        if (shown)
            AccountsExtension::shared().willSelect();
        else
            AccountsExtension::shared().didUnselect();
    });
    std::string error;
    if (!window.start(options.port, error)) {
        std::cerr << "accounts-pane: " << error << "\n";
        watching = false;
        pthread_kill(watcher.native_handle(), SIGTERM);
        watcher.join();
        return 2;
    }
    // The address holds the window's token: it goes to the person who started
    // the program, never to the log.
    std::cout << "The pane's window: " << window.address() << std::endl;
    if (options.reveal)
        AccountsExtension::shared().revealElementForKey(*options.reveal);

    scheduler.run();
    window.stop();
    watching = false;
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    logInfo("Shutting down.");
    return 0;
}
