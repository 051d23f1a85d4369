#pragma once
// Administrator authentication and the credential cache.
//
// Every privileged change first calls Authentication::perform. The credentials a
// successful authentication yields stay cached (main-queue state) until the pane
// is left. The completion always arrives in a new task off the main queue;
// callers hop back to the main queue before acting.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Secret.h"
#include "platform/AccountRecords.h"
#include "platform/Authorization.h"
#include "platform/CredentialContext.h"
#include "platform/PasswordSheetController.h"
#include "platform/PlatformWindow.h"

namespace pane {

enum class AuthResult { succeeded, canceled, failed };

class Authentication {
public:
    struct Options {
        int rawValue = 0;
        static constexpr int allowBiometrics = 1;
        static constexpr int extractPassword = 2;
        bool contains(int option) const { return (rawValue & option) != 0; }
    };

    static void perform(Options options, UserRecordRef onlyAllow, const PlatformWindow* sheetFor,
                        std::function<void(AuthResult)> completion);
    static void updateUnlockInfo(std::shared_ptr<Authorization> authorization);
    static void resetUnlockInfo();

    // The credential cache.
    static std::optional<std::string> unlockUserName;
    static std::optional<Secret> unlockPassword;
    static std::optional<std::uint64_t> unlockUID;
    static std::shared_ptr<CredentialContext> unlockContext;
    static std::shared_ptr<Authorization> authorization;

    static std::string optionText(Options options, bool anyAdmin);
};

// The password sheet's delegate: accepts only a verified password of the user
// the sheet was shown for, and only then fills the cache.
class AuthDelegate : public PasswordSheetDelegate {
public:
    static std::shared_ptr<AuthDelegate> shared();

    std::shared_ptr<PasswordSheetController> controller;
    // The user the current sheet asks for.
    std::optional<std::int64_t> requestedUID;

    void unverifiedDataEntered(std::uint32_t uid, std::function<void(int action)> reply) override;
};

// Credential-context helpers; `error` is filled only when given.
std::shared_ptr<CredentialContext> contextFromExternalizedContext(const std::optional<std::string>& blob,
                                                                  PlatformError* error);
std::optional<Secret> credentialOfType(const std::shared_ptr<CredentialContext>& context, std::int32_t type,
                                       PlatformError* error);

} // namespace pane
