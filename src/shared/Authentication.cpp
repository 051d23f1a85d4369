/*
 * Obtains administrator approval by one of two routes and caches the credentials it yields. When
 * no particular user is asked for, perform requests an authorization from the platform, and
 * updateUnlockInfo copies name, password and user ID out of it. When one is, perform either
 * accepts matching cached credentials or opens a password sheet, whose entry AuthDelegate verifies
 * before filling the same cache. The cache and the shared delegate are static state, so the
 * delegate has to be set up for a sheet before that sheet opens. resetUnlockInfo empties the cache
 * again.
 */
#include "shared/Authentication.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"
#include "platform/AuthenticatedOperation.h"

namespace pane {

std::optional<std::string> Authentication::unlockUserName;
std::optional<Secret> Authentication::unlockPassword;
std::optional<std::uint64_t> Authentication::unlockUID;
// Set by AuthDelegate after a verified sheet entry, whereas the authorization below comes from
// updateUnlockInfo. A grant on an empty cache therefore leaves this null.
std::shared_ptr<CredentialContext> Authentication::unlockContext;
std::shared_ptr<Authorization> Authentication::authorization;

namespace {

// Tests start without cached credentials and without a sheet an earlier case
// left with the delegate.
const SharedStateReset credentialCacheReset{[] {
    Authentication::resetUnlockInfo();
    auto delegate = AuthDelegate::shared();
    delegate->controller.reset();
    delegate->requestedUID.reset();
}};

constexpr const char* noWindowMessage =
    "Authentication called without a valid window. This could result in unintended behaviors.";

// Starting a detached task keeps the completion off the caller's stack, so a cached success
// reaches the caller in the same way as an answer from a sheet.
void complete(std::function<void(AuthResult)> completion, AuthResult result) {
    Task::detached(Priority::defaultPriority,
                   [completion = std::move(completion), result] { completion(result); });
}

// One item of an authorization, when exactly one non-empty value was delivered.
std::optional<Secret> copyItem(const Authorization& from, const std::string& tag, const char* failureText) {
    std::vector<Secret> items;
    const int status = from.copyInfo(tag, items);
    // The failure text ends in an open parenthesis that the format closes: status -1 for the user
    // ID logs "Could not extract authorization UID (OSStatus: -1).".
    if (status != authorization_status::success) {
        logError(fmt::format("{}{}).", failureText, status));
        return std::nullopt;
    }
    // No value, several values or an empty one counts as not delivered, and gives none without a
    // log line.
    if (items.size() != 1 || items.front().empty())
        return std::nullopt;
    return items.front();
}

// A user ID item: decimal digits only, within the signed range the directory
// uses; a sign, a space or anything else after the digits is refused.
std::optional<std::uint64_t> parseUserID(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "501" gives 501. "501x" stops before the x, "-1" and "" are errors for an unsigned parse,
    // and 9223372036854775808 fits 64 unsigned bits but exceeds the signed maximum. Without the
    // last check, the signed cast in perform would turn such an ID negative.
    if (error != std::errc() || stop != end ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return value;
}

// Takes the sequence length from the lead byte, then requires the top bits 10 in each following
// byte. C3 A9 passes: C3 >> 5 is 6, so the length is 2, and A9 >> 6 is 2. A lone A9 matches no
// lead pattern and fails. Empty text is valid.
bool isValidUTF8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        // The length test comes before the inner loop so that a sequence cut off at the end, such
        // as E2 82 with length 3, is refused instead of being read past the text.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

// For the log line of perform: raw value 3 with any administrator allowed gives "[Any Admin, Allow
// Biometrics, Extract Password]".
std::string Authentication::optionText(Options options, bool anyAdmin) {
    return std::string("[") + (anyAdmin ? "Any Admin, " : "Only Specific User, ") +
           (options.contains(Options::allowBiometrics) ? "Allow Biometrics, " : "Prohibit Biometrics, ") +
           (options.contains(Options::extractPassword) ? "Extract Password" : "Opaque Password") + "]";
}

// A null onlyAllow selects the platform's authorization, which any administrator may give;
// otherwise the request is tied to that one user. The outcome comes through the completion, since
// both routes wait for a person to answer.
void Authentication::perform(Options options, UserRecordRef onlyAllow, const PlatformWindow* sheetFor,
                             std::function<void(AuthResult)> completion) {
    logInfo("Perform authentication with options: " + optionText(options, onlyAllow == nullptr));

    if (!onlyAllow) {
        auto reply = [completion = std::move(completion)](std::shared_ptr<Authorization> granted,
                                                          std::optional<PlatformError> error) mutable {
            // The cache is main-queue state: classify and fill it there, then
            // hand the result to a new task.
            Scheduler::main().async([completion = std::move(completion), granted = std::move(granted),
                                     error = std::move(error)]() mutable {
                AuthResult result = AuthResult::succeeded;
                if (error) {
                    // Cancelling is the person's choice, so it gets its own result and no error in
                    // the log.
                    if (error->code == authorization_status::canceled) {
                        result = AuthResult::canceled;
                    } else {
                        logError("Could not authenticate: " + error->localizedDescription + ".");
                        result = AuthResult::failed;
                    }
                } else if (!granted) {
                    // Neither an error nor an authorization is no success.
                    logError("Could not authenticate: no authorization was returned.");
                    result = AuthResult::failed;
                } else {
                    // The cache is filled before the completion is started, so a completion that
                    // reads it on the main queue finds the new values. An item that could not be
                    // copied does not change the result: the grant itself is the success.
                    updateUnlockInfo(granted);
                }
                complete(std::move(completion), result);
            });
        };
        if (sheetFor) {
            AuthenticatedOperation::performForWindowID(sheetFor->windowNumber(), std::move(reply));
        } else {
            logDebug(noWindowMessage);
            AuthenticatedOperation::performWithAuthorization(std::move(reply));
        }
        return;
    }

    if (!sheetFor) {
        logDebug(noWindowMessage);
        return;
    }

    // The cached credentials stand in for a prompt only when they belong to the
    // very user asked for.
    const bool cachedForThisUser = unlockUserName && unlockPassword && unlockContext && unlockUID &&
                                   static_cast<std::int64_t>(*unlockUID) == onlyAllow->userID();
    // A request that needs no password is met by the cached identity alone. With extractPassword
    // the context must also still hold a password credential; otherwise the sheet is shown again.
    if (cachedForThisUser && (!options.contains(Options::extractPassword) ||
                              unlockContext->isCredentialSet(passwordCredentialType))) {
        complete(std::move(completion), AuthResult::succeeded);
        return;
    }

    auto controller = std::make_shared<PasswordSheetController>();
    controller->inhibitFingerprint = !options.contains(Options::allowBiometrics);
    controller->passwordExtractable = options.contains(Options::extractPassword);
    controller->title = localized("Rostrel is trying to modify your account settings.", "Auth dialog title.");
    controller->subtitle = localized("Enter your password to allow this.", "Auth dialog subtitle.");
    controller->userName = onlyAllow->name().value_or("");
    controller->userNameEditable = false;
    controller->unlockButtonTitle = localized("Modify Settings", "Auth dialog confirm button.");
    // The password is checked in AuthDelegate::unverifiedDataEntered, which calls verifyPassword
    // itself and answers the sheet with accept or refuse.
    controller->skipsVerification = true;
    controller->anyAdministrator = true;
    controller->verifiesAdminGroup = false;
    auto delegate = AuthDelegate::shared();
    controller->delegate = delegate;
    // The delegate is shared by successive sheets, and unverifiedDataEntered reads both fields, so
    // they are replaced before the sheet begins. This reference also keeps the controller alive
    // after perform returns.
    delegate->controller = controller;
    delegate->requestedUID = onlyAllow->userID();
    controller->beginSheetForWindow(
        sheetFor->windowNumber(),
        [completion = std::move(completion)](bool success, std::optional<PlatformError> error) mutable {
            Scheduler::main().async(
                [completion = std::move(completion), success, error = std::move(error)]() mutable {
                    // An error outweighs the success flag. Starting from failed means that an
                    // error other than cancelling only has to be logged.
                    AuthResult result = AuthResult::failed;
                    if (!error) {
                        result = success ? AuthResult::succeeded : AuthResult::failed;
                    } else if (error->code == authorization_status::canceled) {
                        result = AuthResult::canceled;
                    } else {
                        logError("Could not authenticate: " + error->localizedDescription + ".");
                    }
                    complete(std::move(completion), result);
                });
        });
}

// Keeps the authorization itself first, then copies its items one by one. Without a reference
// there is nothing to copy, and the cached name, password and ID stay as they were.
void Authentication::updateUnlockInfo(std::shared_ptr<Authorization> granted) {
    authorization = std::move(granted);
    if (!authorization || !authorization->hasReference())
        return;
    auto name = copyItem(*authorization, "username", "Could not extract authorization username (OSStatus: ");
    if (name && !isValidUTF8(name->reveal()))
        name.reset();
    auto password =
        copyItem(*authorization, "password", "Could not extract authorization password (OSStatus: ");
    if (password && !isValidUTF8(password->reveal()))
        password.reset();
    const auto uidItem = copyItem(*authorization, "uid", "Could not extract authorization UID (OSStatus: ");
    const auto uid = uidItem ? parseUserID(uidItem->reveal()) : std::nullopt;

    // Name, password and ID belong to one administrator: another one's name or a
    // new password leaves nothing of the earlier one beside it.
    const bool newName = name && unlockUserName != name->reveal();
    const bool newPassword = password && !(unlockPassword && *unlockPassword == *password);
    // Compared before anything is stored, since storing would hide the difference. With "admin1",
    // a password and 501 cached, a grant naming "admin2" without a password or ID leaves just
    // "admin2". A grant naming "admin1" again without a password keeps the cached one.
    if (newName || newPassword) {
        unlockUserName.reset();
        unlockPassword.reset();
        unlockUID.reset();
    }
    if (name)
        unlockUserName = name->reveal();
    if (password)
        unlockPassword = std::move(*password);
    if (uid)
        unlockUID = *uid;
}

// The context is invalidated before it is released because other holders may share it, and
// dropping this pointer would not end it for them. An empty cache may be reset again.
void Authentication::resetUnlockInfo() {
    unlockUserName.reset();
    unlockPassword.reset();
    unlockUID.reset();
    if (unlockContext) {
        unlockContext->invalidate();
        unlockContext.reset();
    }
    authorization.reset();
}

std::shared_ptr<AuthDelegate> AuthDelegate::shared() {
    static auto delegate = std::make_shared<AuthDelegate>();
    return delegate;
}

// Checks run from the user record through the requested ID and the context to the password itself.
// Each refusal replies and returns at once, leaving the cache untouched.
void AuthDelegate::unverifiedDataEntered(std::uint32_t uid, std::function<void(int)> reply) {
    auto record = UserRecord::findUserByID(uid, true);
    if (!record) {
        logError(fmt::format(
            "Could not find user (uid: {}. Did authentication finish too early or get terminated?", uid));
        reply(passwordSheetRefuse);
        return;
    }
    // Widening to the signed 64-bit type keeps large IDs intact: 4294967294 compares as itself,
    // not as -2.
    if (requestedUID && *requestedUID != static_cast<std::int64_t>(uid)) {
        // Credentials of someone other than the user asked for.
        reply(passwordSheetRefuse);
        return;
    }
    auto context = controller ? controller->credentialContext() : nullptr;
    if (!context) {
        logError("Authentication context is nil. This should never happen.");
        reply(passwordSheetRefuse);
        return;
    }
    // The callback shares ownership of record and context and does not use the delegate, so it
    // stays valid if the delegate's controller is replaced before the credential arrives.
    context->credentialOfType(
        passwordCredentialType, [record, uid, context, reply = std::move(reply)](
                                    std::optional<Secret> password, std::optional<PlatformError> error) {
            if (error) {
                logError("Could not obtain credentials: " + error->localizedDescription + ".");
                reply(passwordSheetRefuse);
                return;
            }
            if (!password || password->empty()) {
                logError("Obtained empty credentials.");
                reply(passwordSheetRefuse);
                return;
            }
            // The encoding is tested first, so malformed text never reaches verifyPassword.
            if (!isValidUTF8(password->reveal()) || !record->verifyPassword(*password)) {
                reply(passwordSheetRefuse);
                return;
            }
            // The context is kept only together with a verified password.
            Authentication::unlockContext = context;
            Authentication::unlockUID = uid;
            // A record without a name leaves this empty, and perform then shows the sheet again
            // instead of using the cache.
            Authentication::unlockUserName = record->name();
            Authentication::unlockPassword = *password;
            // Accepting comes last, so the cache is complete by the time the sheet learns of it.
            reply(passwordSheetAccept);
        });
}

// A missing blob and one that yields no context end alike: a null result and the same error. On
// success `error` is left untouched.
std::shared_ptr<CredentialContext> contextFromExternalizedContext(const std::optional<std::string>& blob,
                                                                  PlatformError* error) {
    auto context = blob ? CredentialContext::fromExternalized(*blob) : nullptr;
    if (!context && error)
        *error = {-1000, "Could not create a credential context from the externalized context."};
    return context;
}

std::optional<Secret> credentialOfType(const std::shared_ptr<CredentialContext>& context, std::int32_t type,
                                       PlatformError* error) {
    if (!context) {
        if (error)
            *error = {-1006, "Invalid 'context' argument."};
        return std::nullopt;
    }
    // A local error gives the context a valid place to write even when the caller passed null, and
    // the caller's error changes only on failure.
    PlatformError failure;
    auto credential = context->credential(type, &failure);
    if (!credential && error)
        *error = failure;
    return credential;
}

} // namespace pane
