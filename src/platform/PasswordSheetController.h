#pragma once
// The platform password sheet: asks one named user for a password over a
// window, fills its credential context with what was typed and hands the user
// ID to its delegate, whose answer (2 accept, 1 refuse) decides whether the
// sheet ends or asks again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/CredentialContext.h"
#include "platform/PlatformError.h"

namespace pane {

inline constexpr int passwordSheetAccept = 2;
inline constexpr int passwordSheetRefuse = 1;

class PasswordSheetDelegate {
public:
    virtual ~PasswordSheetDelegate() = default;
    virtual void unverifiedDataEntered(std::uint32_t uid, std::function<void(int action)> reply) = 0;
};

class PasswordSheetController : public std::enable_shared_from_this<PasswordSheetController> {
public:
    PasswordSheetController() : context_(CredentialContext::make()) {}

    bool inhibitFingerprint = false;
    bool passwordExtractable = false;
    std::string title;
    std::string subtitle;
    std::string userName;
    bool userNameEditable = true;
    std::string unlockButtonTitle;
    bool skipsVerification = false;
    bool anyAdministrator = false;
    bool verifiesAdminGroup = true;
    std::weak_ptr<PasswordSheetDelegate> delegate;

    std::shared_ptr<CredentialContext> credentialContext() const { return context_; }

    // The completion reports (success, error) on the main queue when the sheet ends.
    void beginSheetForWindow(int windowNumber,
                             std::function<void(bool success, std::optional<PlatformError>)> completion);

private:
    void ask(int windowNumber, bool retry,
             std::function<void(bool, std::optional<PlatformError>)> completion);
    std::shared_ptr<CredentialContext> context_;
};

} // namespace pane
