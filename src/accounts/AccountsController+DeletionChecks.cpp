// The checks before a user is deleted: a disk-encryption token holder must
// remain, and the device-location service must release the user.

#include "accounts/AccountsController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/AccountDeletion.h"
#include "platform/DeviceLocation.h"
#include "platform/LocalDirectoryNode.h"
#include "shared/Authentication.h"

namespace pane {

namespace {
constexpr const char* noDetailSheetWindow =
    "Detail sheet window is nil. This method should not be called outside detail sheet.";
constexpr int noCredential = -25300;
} // namespace

// Gives the UID whose deletion needs the extra password step, -1 when no holder is found and
// nothing when there are several. Holders 502 and 503 give nothing, 502 alone gives 502.
std::optional<std::int64_t> AccountsController::soleTokenHolderUID() {
    const auto current = me.peek();
    const auto currentRecord = current ? current->userRecord() : nullptr;
    // A current user who is local and holds a token settles the question, whether or not others
    // hold one too. The caller compares UIDs, so deleting somebody else then needs no password.
    if (currentRecord && currentRecord->isLocal() && isTokenHolder(*currentRecord))
        return currentRecord->userID();
    const auto& list = users.peek();
    if (list.empty())
        return -1;
    const auto guestUser = guest.peek();
    const auto sameRecord = [](const UserRecordRef& a, const UserRecordRef& b) {
        return a == b || (a && b && a->isEqual(*b));
    };
    std::int64_t holder = -1;
    for (const auto& user : list) {
        const auto record = user->userRecord();
        // The current user was dealt with above, and the guest is not counted as a holder either.
        if (sameRecord(record, currentRecord))
            continue;
        if (guestUser && sameRecord(record, guestUser->userRecord()))
            continue;
        if (!record || !isTokenHolder(*record))
            continue;
        // A second holder: whichever of the two is deleted, the other remains.
        if (holder != -1)
            return std::nullopt;
        holder = record->userID();
    }
    return holder;
}

// Lets the deletion go on at once unless this user is the one token holder found; in that case it
// asks for their password first. The completion may therefore run before this method returns. It
// must be called while the detail sheet is open; without its window the completion is not called.
void AccountsController::showLocalAutenticationToDeleteIfNeeded(const std::shared_ptr<User>& user,
                                                                CheckCompletion completion) {
    const auto window = detailSheetWindow.lock();
    if (!window) {
        logError(noDetailSheetWindow);
        return;
    }
    const auto record = user ? user->userRecord() : nullptr;
    const auto holder = soleTokenHolderUID();
    if (!record || !holder || *holder != record->userID()) {
        completion(true, std::nullopt);
        return;
    }
    const std::string fullName = record->fullName();
    auto sheet = std::make_shared<PasswordSheetController>();
    sheet->anyAdministrator = true;
    sheet->inhibitFingerprint = true;
    sheet->passwordExtractable = true;
    // The local node checks the password itself.
    sheet->skipsVerification = true;
    sheet->title = localizedFormat("To delete user “%@” you need to enter their password.",
                                   "Auth dialog title. Param is localized user name.", fullName);
    // The name is fixed because only this user's password will do: it is the account about to be
    // deleted that has to grant the token.
    sheet->userName = fullName;
    sheet->userNameEditable = false;
    sheet->unlockButtonTitle = localized("Allow", "Button label.");
    const auto name = fullName.empty() ? std::nullopt : std::optional(fullName);
    // The closure holds the sheet, since the password is read from its credential context after it
    // has closed. The controller is held weakly, and nothing more happens if it has gone.
    sheet->beginSheetForWindow(
        window->windowNumber(), [weak = weak_from_this(), sheet, name, completion = std::move(completion)](
                                    bool succeeded, std::optional<PlatformError> error) {
            if (const auto self = weak.lock())
                self->grantTokenBeforeDeletion(succeeded, std::move(error), sheet, name, completion);
        });
}

// Uses the password of the user to be deleted to enable a token for the administrator who unlocked
// the pane, so that a holder remains. Every step must succeed before the completion gets true; the
// first failure ends the method with false.
void AccountsController::grantTokenBeforeDeletion(bool succeeded, std::optional<PlatformError> error,
                                                  const std::shared_ptr<PasswordSheetController>& sheet,
                                                  const std::optional<std::string>& fullName,
                                                  CheckCompletion completion) {
    const auto fail = [&](PlatformError failure) {
        logError("grantTokenBeforeDeletion: " + failure.localizedDescription);
        completion(false, std::move(failure));
    };
    // Passed on as it came and not logged: the error can be empty here.
    if (!succeeded) {
        completion(false, std::move(error));
        return;
    }
    const auto context =
        sheet ? CredentialContext::fromExternalized(sheet->credentialContext()->externalized()) : nullptr;
    // Stands as the error when there is no context to ask; otherwise the credential call gets it
    // to fill in.
    PlatformError credentialError{noCredential, "The password could not be read."};
    const auto password =
        context ? context->credential(passwordCredentialType, &credentialError) : std::nullopt;
    if (!password)
        return fail(credentialError);
    if (!Authentication::unlockUserName || !Authentication::unlockPassword)
        return fail(PlatformError{noCredential, "No administrator has authenticated."});
    const auto node = LocalDirectoryNode::open(LocalDirectoryNode::localNodesType);
    if (!node)
        return fail(node.error());
    // Two identities are involved. The node is authenticated as the user being deleted, while the
    // call below names the administrator and their password as the record to enable. Swapping them
    // would ask the wrong account for the grant.
    if (auto refused = (*node)->setCredentials(LocalDirectoryNode::userRecordType, fullName, *password))
        return fail(*refused);
    const auto result =
        (*node)->customFunction("WardmarkSupport", {{"Enabled", true},
                                                    {"Recordname", *Authentication::unlockUserName},
                                                    {"Password", *Authentication::unlockPassword}});
    if (!result)
        return fail(result.error());
    completion(true, std::nullopt);
}

// Asks the device-location service to release the user and reports whether the deletion may go on.
// Like the token check, it needs the window of the open detail sheet.
void AccountsController::showSeekrinDeviceUIIfNeeded(const std::shared_ptr<User>& user,
                                                     CheckCompletion completion) {
    const auto window = detailSheetWindow.lock();
    if (!window) {
        logError(noDetailSheetWindow);
        return;
    }
    const auto record = user ? user->userRecord() : nullptr;
    // A user who was never stored has nothing to release, so the answer is given at once.
    if (!record || account_deletion::isNew(*record)) {
        completion(true, std::nullopt);
        return;
    }
    device_location::releaseRemovedUser(
        record->generatedUID().value_or(""), *window,
        [completion = std::move(completion)](std::optional<PlatformError> error) {
            // The answer is handed over on the main thread; no error means that the deletion may
            // proceed.
            Scheduler::main().async([completion, error] { completion(!error, error); });
        });
}

} // namespace pane
