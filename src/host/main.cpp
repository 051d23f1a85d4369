// accounts-pane: the stand-in settings application that hosts the accounts pane.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include <fmt/format.h>

#include "extension/AccountsExtension.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/RunLoopScheduler.h"
#include "host/HostOptions.h"
#include "host/HostTransactions.h"
#include "host/LogOutRequests.h"
#include "host/MachineSaver.h"
#include "host/PageServer.h"
#include "host/RestartRequests.h"
#include "host/StopSignals.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform-sheets/DeviceLocationSheet.h"
#include "platform-sheets/HelpSheet.h"
#include "platform-sheets/IdentityPickerSheet.h"
#include "platform/AccountAdministration.h"
#include "platform/AtomicFile.h"
#include "platform/ConfigurationProfiles.h"
#include "platform/DirectoryNotifier.h"
#include "platform/FileEvents.h"
#include "platform/Machine.h"
#include "platform/MachineFileLock.h"
#include "platform/PreferenceFiles.h"
#include "platform/discovery/NetworkInformation.h"
#include "server/EcholetServersController.h"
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

using namespace pane;

// The machine to run on, locked for this program; nullopt (said on stderr) when it cannot be had.
std::optional<MachineFileLock> lockedMachine(const HostOptions& options, std::shared_ptr<Machine>& machine) {
    try {
        const auto file = machineFileToUse(options, PANE_DEMO_MACHINE);
        std::optional<MachineFileLock> lock;
        // Locked before it is read, so no other program saves between the two. A
        // missing file or a folder is left to the loader to name.
        if (std::filesystem::is_regular_file(file)) {
            auto taken = MachineFileLock::acquire(file);
            if (!taken) {
                std::cerr << "accounts-pane: " << taken.error().localizedDescription << "\n";
                return std::nullopt;
            }
            lock.emplace(std::move(taken).value());
        }
        machine = Machine::load(file);
        machine->createMissingHomeFolders();
        // A save that was killed leaves its temporary file behind; the lock says none is running.
        if (const auto removed = atomic_file::removeStaleTemporaries(file))
            logInfo(fmt::format("Removed {} temporary files of unfinished saves.", removed));
        return lock;
    } catch (const std::exception& error) {
        std::cerr << "accounts-pane: " << error.what() << "\n";
        return std::nullopt;
    }
}

// Serves the pane until a stop signal; the exit status.
int runPane(const HostOptions& options, const std::shared_ptr<Machine>& machine, StopSignals& signals) {
    RunLoopScheduler scheduler;
    AccountAdministration::setMachine(machine);
    // Addresses the machine file names no host for are asked of the system's resolver.
    network_information::useSystemResolver(true);
    DirectoryNotifier notifier(machine);
    // Changes of watched files, and the profiles' folder.
    preference_files::prepareSystemFiles();
    file_events::startReaderThread();
    configuration_profiles::startWatching();
    RestartRequests restarts(machine);
    LogOutRequests logOuts;

    // The host's objects. The program will not quit while a host transaction
    // is open, unless a second stop signal insists.
    auto transactions = std::make_shared<HostTransactions>([&scheduler] { scheduler.stop(); });
    AccountsService::shared().setServiceHost(transactions);
    AccountsExtension::shared().setSettingsHost(std::make_shared<SettingsHost>());
    signals.watch([&transactions] {
        if (auto said = transactions->stopRequested())
            logWarning(*said);
    });

    logInfo(fmt::format("{} users, {} groups", machine->users().size(), machine->groups().size()));

    // The extension's content scene: the pane's root view in the window.
    auto undoProxy = std::make_shared<ui::UndoProxy>();
    AccountsExtensionMain::setContent([] { return std::make_shared<AccountsView>(); });
    ui::ViewHost host(AccountsExtensionMain::body().content(), undoProxy);
    PageServer window(PANE_WEB_FOLDER);
    // Pictures chosen from the person's own computer land inside the machine's root.
    constexpr const char* chosenPictures = "/private/var/tmp/Chosen Pictures";
    if (const auto folder = machine->resolve(chosenPictures))
        window.acceptUploads(*folder, chosenPictures);
    window.show(host);
    CredentialPrompt prompt(host.window());
    HelpSheet help(host.window());
    DeviceLocationSheet deviceLocation;
    IdentityPickerSheet::Presenter identityPicker;
    // A change the program could not save is shown over the window, one alert at a time.
    ui::SheetControl saveAlert;
    MachineSaver saver(machine, [&host, &saveAlert](const std::string& sentence) {
        if (!saveAlert.isOpen())
            saveAlert = host.window()->presentAlert(sentence, std::nullopt, {});
    });
    window.onReveal([](const std::string& key) { AccountsExtension::shared().revealElementForKey(key); });
    window.onPresence([](bool shown) {
        if (shown)
            AccountsExtension::shared().willSelect();
        else
            AccountsExtension::shared().didUnselect();
    });
    std::string error;
    const bool serving = window.start(options.port, error);
    if (!serving) {
        std::cerr << "accounts-pane: " << error << "\n";
    } else {
        // The address holds the window's token: it goes to the person who started
        // the program, never to the log.
        std::cout << "The pane's window: " << window.address() << std::endl;
        if (options.reveal)
            AccountsExtension::shared().revealElementForKey(*options.reveal);
        scheduler.run();
    }

    // What runs stops before what it uses goes: the window's connections, the
    // signals, then the global queues' work; work that never ran is dropped.
    window.stop();
    signals.stop();
    configuration_profiles::stopWatching();
    file_events::stopReaderThread();
    // The discovery daemon's callbacks post to the main queue: they end first.
    if (EcholetServersController::hasShared())
        EcholetServersController::shared().stopBrowsing();
    scheduler.shutDown();
    saver.saveIfPending();
    if (serving)
        logInfo("Shutting down.");
    return serving ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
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
    // Taken before the machine loads and before any thread is made, so a stop
    // signal at any moment ends the program through the run loop.
    StopSignals signals;
    std::shared_ptr<Machine> machine;
    const auto lock = lockedMachine(options, machine);
    if (!machine)
        return 2;
    const int status = runPane(options, machine, signals);
    // Everything that runs has stopped and the machine is saved. The shared
    // controllers are left to the system: at exit they would go in the order they
    // were made, after platform tables their destructors still write to.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
