// Deleting users and groups: the home-folder sheet's state, the deletion by the
// chosen disposal of the home folder, the clean-up after the record and the
// error the root view shows afterwards.

#include <cmath>

#include "accounts/AccountsController.h"
#include "core/SharedPointsManager.h"
#include "foundation/ByteCount.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "login/LoginController.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountDeletion.h"
#include "platform/DirectoryAdministration.h"
#include "platform/HomeFolders.h"
#include "platform/RecordAdministration.h"
#include "platform/SystemServices.h"

namespace pane {

namespace {
using Operation = PendingTransactionModel::Operation;
using AccountType = PendingTransactionModel::AccountType;

// 5 × 1024 × 1024 bytes, the least size reckoned for an image however small the folder is.
constexpr std::int64_t minimumImageBytes = 5'242'880;
// The free-name search for a home folder left in place gives up here.
constexpr int maximumDeletedSuffix = 10000;

// Rounds up, so that a margin is not lost on small values: 101 divided by 10 gives 11. The
// division goes through a double, which is exact for whole numbers up to 2^53.
std::int64_t ceilDivide(std::int64_t value, double by) {
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(value) / by));
}

DirectoryAdministration writeService() {
    return DirectoryAdministration(AccountAdministration::machine());
}

// The root folder already ends in a slash and must not get a second one.
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}
} // namespace

// True when the home folder is at a standard location and really there. The guest and users
// without a record or a home path have none.
bool AccountsController::hasStandardHomeFolder(const User& user) {
    const auto record = user.userRecord();
    if (!record || record->isGuestUser())
        return false;
    const auto home = account_deletion::homeDirectory(*record);
    return !home.empty() && home_folders::exists(home) && account_deletion::hasStandardHomeLocation(*record);
}

// Returns the bytes that are missing, 0 when the image fits. The need is the folder plus a tenth,
// at least the minimum, plus a hundredth of that. A folder of 100,000,000 bytes needs 110,000,000
// and then 111,100,000; with 100,000,000 free, 11,100,000 are missing. Without a record the size
// is 0 and the minimum applies.
std::int64_t AccountsController::spaceNeededToSaveHomeFolder(const User& user) {
    const std::int64_t free = disk_space::freeSpace("/System");
    const auto record = user.userRecord();
    const std::int64_t size = record ? home_folders::folderSize(account_deletion::homeDirectory(*record)) : 0;
    std::int64_t need = size + ceilDivide(size, 10.0);
    need = need > minimumImageBytes ? need : minimumImageBytes;
    need += ceilDivide(need, 100.0);
    return need > free ? need - free : 0;
}

// Fills the sheet's title and preselects what happens to the home folder. Both outcomes set the
// option, the enabled state and the subtitle, since these fields belong to the controller and
// still hold the values of the sheet before.
void AccountsController::prepareDeleteSheet(const User& user) {
    const auto record = user.userRecord();
    const std::string fullName = record ? record->fullName() : std::string();
    const bool mobile = record && record->hasMobileHomeDirectory();
    const std::string title = mobile ? "Are you sure you want to delete the mobile user account “%@”?"
                                     : "Are you sure you want to delete the user account “%@”?";
    deleteUserTitle = localizedFormat(title, "Section title. Param is localized user name.", fullName);
    const auto missing = spaceNeededToSaveHomeFolder(user);
    if (missing == 0) {
        homeFolderOption = HomeFolderOption::saveAsDiskImage;
        saveHomeFolderAsImageChoiceEnabled = true;
        saveHomeFolderAsImageDetails =
            localized("The disk image is saved in the Deleted Users folder (in the Users folder).",
                      "Radio button subtitle.");
        return;
    }
    // Saving is impossible, so the choice is disabled and the selection moves to one that can be
    // carried out.
    homeFolderOption = HomeFolderOption::deleteImmediately;
    saveHomeFolderAsImageChoiceEnabled = false;
    saveHomeFolderAsImageDetails = localizedFormat(
        "The home folder cannot be saved. To save the folder, you need %@ of free disk space.",
        "Radio button subtitle. Param is localized byte count string.", formatByteCount(missing));
}

// Marks the account as being deleted before the work starts and rebuilds its details with the mark
// set. The failure paths undo this through takeBackPendingDeletion.
void AccountsController::deleteAccount(const AccountRef& account) {
    if (!account)
        return;
    account->pendingDeletion = true;
    account->details = details(*account);
    if (account->kind() == Account::Kind::group) {
        if (auto group = std::dynamic_pointer_cast<Group>(account))
            deleteGroup(group);
        return;
    }
    if (auto user = std::dynamic_pointer_cast<User>(account); user && Account::isUserKind(account->kind()))
        deleteUser(user);
}

// The whole deletion happens within this call, so the transaction begins and ends here. A group
// without a GUID takes the same error path as a refused deletion.
void AccountsController::deleteGroup(const std::shared_ptr<Group>& group) {
    pendingTransaction.begin(Operation::deletion, AccountType::group);
    const auto record = group->groupRecord();
    const auto guid = record ? record->generatedUID() : std::nullopt;
    const auto failed =
        guid ? writeService().deleteGroup(*record_administration::heldAuthorization(), *guid)
             : std::optional(PlatformError{directory_status::notFound, "The group has no GUID."});
    if (failed) {
        // Not shown; the row must not spin for good.
        logError("deleteAccount: the group could not be deleted: " + failed->localizedDescription);
        takeBackPendingDeletion(*group);
    }
    pendingTransaction.end(Operation::deletion, AccountType::group);
}

// Opens the transaction, ends the user's processes and settles what can be done with the home
// folder before disposeHomeFolder acts on it. The transaction may stay open after this method
// returns, until the folder operation reports back.
void AccountsController::deleteUser(const std::shared_ptr<User>& user) {
    pendingTransaction.begin(Operation::deletion, AccountType::user);
    const auto record = user->userRecord();
    if (!record || account_deletion::isNew(*record)) {
        // Nothing stored to delete: the mark would never be taken back otherwise.
        takeBackPendingDeletion(*user);
        pendingTransaction.end(Operation::deletion, AccountType::user);
        return;
    }
    // Clears what an earlier deletion left behind. The error message is chosen from these two
    // values, so they must be reset before anything below can fail.
    failedToDeleteAccount = nullptr;
    modifyHomeErrorCode = 0;
    // Processes that cannot be ended are logged and do not stop the deletion.
    if (const auto failed =
            account_deletion::endAllProcesses(*record_administration::heldAuthorization(), record->userID()))
        logError("deleteAccount: the user's processes could not be ended: " + failed->localizedDescription);
    const auto home = account_deletion::homeDirectory(*record);
    // Overrides the choice made in the sheet when it cannot apply. Both values set here make
    // disposeHomeFolder leave the folder alone and go straight to the clean-up; a nonstandard
    // location wins over a missing folder.
    if (!account_deletion::hasStandardHomeLocation(*record))
        homeFolderOption = HomeFolderOption::nonstandardPath;
    else if (!home_folders::isFolder(home))
        homeFolderOption = HomeFolderOption::notExist;
    disposeHomeFolder(user, *record);
}

// Starts the chosen disposal and then cleans up the record. Archiving, removing and erasing report
// later through the completion; the other choices are finished when the switch is left.
void AccountsController::disposeHomeFolder(const std::shared_ptr<User>& user, const UserRecord& record) {
    const auto authorization = record_administration::heldAuthorization();
    const auto home = account_deletion::homeDirectory(record);
    // Moves the result to the main thread. The user is held until then, but the controller is not:
    // if it has gone, the result is dropped.
    auto completion = [weak = weak_from_this(), user](std::int64_t code) {
        Scheduler::main().async([weak, user, code] {
            if (const auto self = weak.lock())
                self->homeFolderOperationFinished(user, code);
        });
    };
    const bool valid = account_deletion::hasValidHome(record);
    // Tells who ends the transaction: the completion when an operation has started, this method
    // otherwise. A new case that sets it to true must make sure that the completion runs, or the
    // transaction stays open.
    bool started = false;
    switch (homeFolderOption.peek()) {
    case HomeFolderOption::saveAsDiskImage:
        // Removed before archiving starts, so that the file does not go into the image.
        home_folders::removeFile(*authorization, joined(home, ".account"));
        started =
            home_folders::archiveAndRemove(*authorization, home, record.name().value_or(""), completion);
        if (!started)
            deletionFailed(user);
        break;
    case HomeFolderOption::leaveAsIs:
        leaveHomeFolderInPlace(user, record);
        break;
    case HomeFolderOption::deleteImmediately:
    case HomeFolderOption::eraseSecurely:
        // Without a valid home nothing is removed from the disk; the record is still cleaned up
        // below.
        if (!valid)
            break;
        started = homeFolderOption.peek() == HomeFolderOption::deleteImmediately
                      ? home_folders::removeFolder(*authorization, home, completion)
                      : home_folders::eraseFolder(*authorization, home, 0, completion);
        // An erasure that cannot start is handled as a removal: else it stays counted for good.
        if (!started)
            deletionFailed(user);
        break;
    case HomeFolderOption::nonstandardPath:
    case HomeFolderOption::notExist:
        break;
    }
    // Does not wait for the folder operation, which may still be running while the record is
    // deleted. The home path was therefore read from the record at the top.
    cleanupDeleted(user);
    if (!started)
        pendingTransaction.end(Operation::deletion, AccountType::user);
}

// Renames the home folder so that its old path becomes free. This is done before the method
// returns, so disposeHomeFolder ends the transaction itself.
void AccountsController::leaveHomeFolderInPlace(const std::shared_ptr<User>& user, const UserRecord& record) {
    const auto authorization = record_administration::heldAuthorization();
    const auto home = account_deletion::homeDirectory(record);
    home_folders::removeFile(*authorization, joined(home, ".account"));
    if (const auto proxy = account_deletion::proxyFilePath(record))
        home_folders::removeFile(*authorization, *proxy);
    const auto suffix = localized(" (Deleted)", "Suffix for deleted user home folder path.");
    std::string target = home + suffix;
    int n = 1;
    // With the English suffix, "anna" becomes "anna (Deleted)", then "anna (Deleted) 1", "anna
    // (Deleted) 2" and so on, up to 10000.
    while (home_folders::exists(target) && n <= maximumDeletedSuffix)
        target = home + suffix + " " + std::to_string(n++);
    // The loop can also stop because the numbers ran out, so the last name is tested again before
    // the move. A result of 0 means that the folder was moved.
    const bool moved =
        !home_folders::exists(target) && home_folders::movePath(*authorization, home, target) == 0;
    if (!moved) {
        logError("deleteAccount: the home folder " + home + " could not be moved.");
        deletionFailed(user);
    }
}

// Closes the transaction that deleteUser opened, on success and on failure. The code is stored
// before the failure is announced because the message is built from it.
void AccountsController::homeFolderOperationFinished(const std::shared_ptr<User>& user, std::int64_t code) {
    if (code != 0) {
        modifyHomeErrorCode = code;
        deletionFailed(user);
    }
    pendingTransaction.end(Operation::deletion, AccountType::user);
}

// Records the account before raising the flag: the message text depends on whether an account is
// set.
void AccountsController::deletionFailed(const AccountRef& account) {
    if (!account)
        return;
    takeBackPendingDeletion(*account);
    failedToDeleteAccount = account;
    showDeleteAccountError = true;
}

// The mark is cleared first, as the details are rebuilt from the account's current state.
void AccountsController::takeBackPendingDeletion(Account& account) {
    account.pendingDeletion = false;
    account.details = details(account);
}

// Removes the public share point while the user record still exists, then deletes the record and
// tidies up what refers to the user.
void AccountsController::cleanupDeleted(const AccountRef& user) {
    const auto model = std::dynamic_pointer_cast<User>(user);
    const auto record = model ? model->userRecord() : nullptr;
    if (!record) {
        logError("Try to clean up a deleted user without record.");
        return;
    }
    SharedPointsManager::sharedManager().removePublicSharePointForUser(*record);
    const auto guid = record->generatedUID();
    const auto failed =
        guid ? writeService().deleteUser(*record_administration::heldAuthorization(), *guid)
             : std::optional(PlatformError{directory_status::notFound, "The user has no GUID."});
    // Raises the error without naming a failed account. If the home folder caused no error of its
    // own, the message is then the general one. The steps below run either way.
    if (failed) {
        logError("cleanupDeleted: the user record could not be deleted: " + failed->localizedDescription);
        takeBackPendingDeletion(*user);
        showDeleteAccountError = true;
    }
    LoginController::shared().clearAutoLoginIfNeeded(user);
    // Restarted only if it is running, so that deleting a user does not start a server that was
    // off.
    if (account_deletion::isWebServerRunning())
        account_deletion::restartWebServer();
    if (record->hasMobileHomeDirectory())
        account_deletion::refreshManagedClientCache();
}

// Picks the text from the failed account, the error code and the home folder choice, in that
// order. An archive that ends with code 28 gives the archiving text with "(Error: 28)".
void AccountsController::updateDeleteAccountErrorMessage() {
    if (!showDeleteAccountError.peek())
        return;
    const auto code = std::to_string(modifyHomeErrorCode);
    std::string text;
    if (!failedToDeleteAccount.peek()) {
        text = localized("An error occurred while deleting this user.",
                         "Error message when deleting an account.");
    } else if (modifyHomeErrorCode == 0) {
        // An account is set but no code came back: the operation could not be started or the
        // folder could not be moved.
        text = localized("An error occurred while deleting this user. (Permission denied.)",
                         "Error message when deleting an account without proper authentication.");
    } else if (homeFolderOption.peek() == HomeFolderOption::saveAsDiskImage) {
        text = localizedFormat("An error occurred while archiving this user’s home folder. (Error: %lld)",
                               "Error message when archiving home folder. Parameter is error code.", code);
    } else if (homeFolderOption.peek() == HomeFolderOption::eraseSecurely) {
        text = localizedFormat(
            "An error occurred while securely erasing this user’s home folder. (Error: %lld)",
            "Error message when securely erasing home folder. Parameter is error code.", code);
    } else if (homeFolderOption.peek() == HomeFolderOption::deleteImmediately) {
        text = localizedFormat("An error occurred while deleting this user’s home folder. (Error: %lld)",
                               "Error message when deleting home folder. Parameter is error code.", code);
    } else {
        // A code is present, but the choice is none of the three that report one.
        text = localized("An error occurred while deleting this user. (Unknown error.)",
                         "Error message when deleting an account.");
    }
    deleteAccountErrorMessage = StyledText{text};
}

} // namespace pane
