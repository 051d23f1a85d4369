/*
 * Turns the single sign-on manager's status for the selected user and for this computer into
 * observed texts, colors and switches. Notifications, and a change of the selected user, schedule
 * a refresh on the main queue, which reads the status afresh and translates its codes through the
 * sso_codes tables. The start methods send actions back to the manager; the fields are not changed
 * there but by a later refresh.
 */
#include "single-sign-on/SSOController.h"

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/ApplicationRecords.h"
#include "platform/SystemImages.h"

namespace pane {

namespace {
constexpr const char* applicationBundleType = "com.velmora.application-bundle";

// The short name a user's status is asked for; none without a user record or a name.
std::optional<std::string> shortNameOf(const User* user) {
    // The user may be unselected, lack a record or have a record without a name. Callers treat the
    // three cases alike.
    if (!user)
        return std::nullopt;
    const auto record = user->userRecord();
    if (!record)
        return std::nullopt;
    return record->name();
}
} // namespace

const PlatformImageRef& SSOController::defaultIdentityProviderIcon() {
    // Loaded on the first call and kept, so later refreshes reuse the same image.
    static const PlatformImageRef icon = system_images::iconForType(applicationBundleType, {32, 32}, 1.0);
    return icon;
}

SSOController::SSOController() {
    // Called directly because weak_from_this is still empty during construction, so a scheduled
    // refresh would do nothing.
    updateDeviceSSOStatus();
    auto& center = NotificationCenter::distributedCenter();
    center.addObserver(
        this, single_sign_on::userRegistrationStatusDidChange,
        [this](const Notification& notification) { userRegistrationStatusDidChange(notification); },
        SuspensionBehavior::deliverImmediately);
    center.addObserver(
        this, single_sign_on::deviceRegistrationStatusDidChange,
        [this](const Notification& notification) { deviceRegistrationStatusDidChange(notification); },
        SuspensionBehavior::deliverImmediately);
}

// The observers hold a plain `this`, so both must be gone before the object is.
SSOController::~SSOController() {
    auto& center = NotificationCenter::distributedCenter();
    center.removeObserver(this, single_sign_on::userRegistrationStatusDidChange);
    center.removeObserver(this, single_sign_on::deviceRegistrationStatusDidChange);
}

void SSOController::UserField::set(std::shared_ptr<User> value) {
    // Stored before the refresh is scheduled. The refresh reads the field when it runs, so after
    // two quick changes both refreshes show the later user.
    field_.set(std::move(value));
    owner_.scheduleUserRefresh();
}

void SSOController::scheduleUserRefresh() {
    Task::onMain([weak = weak_from_this()] {
        // The weak reference lets a refresh still waiting when the controller is destroyed end
        // without effect.
        if (auto self = weak.lock())
            self->updateUserSSOStatus();
    });
}

void SSOController::scheduleDeviceRefresh() {
    Task::onMain([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->updateDeviceSSOStatus();
    });
}

void SSOController::userRegistrationStatusDidChange(const Notification&) {
    scheduleUserRefresh();
}

void SSOController::deviceRegistrationStatusDidChange(const Notification&) {
    scheduleDeviceRefresh();
}

void SSOController::clearUserStatus() {
    userSSOEnabled = false;
    userLogin = std::string();
    userRegistrationStatusColor = ui::Color::quaternaryLabel;
    userRegistrationStatus = std::string();
    userRegistrationActionTitle = std::string();
    userTokenStatusColor = ui::Color::quaternaryLabel;
    userTokenStatus = std::string();
    userTokenAuthenticationEnabled = false;
}

void SSOController::updateUserSSOStatus() {
    const auto current = user.peek();
    const auto name = shortNameOf(current.get());
    bool passwordSynced = false;
    if (!name) {
        clearUserStatus();
    } else {
        const auto status = ssoManager->statusForUserName(*name);
        // Taken here and passed on, so that an unknown code is logged against this method and not
        // against showCode.
        const auto here = std::source_location::current();
        userSSOEnabled = status.isMersignEnabled;
        userLogin = status.loginUserName.value_or(sso_codes::notConfiguredText());
        const auto* method = sso_codes::find(sso_codes::authenticationMethods, status.authenticationMethod);
        showCode(method, userAuthMethod, nullptr, "Unknown user SSO auth method.", here);
        // An unknown method has no row, and the null test then leaves passwordSynced false.
        passwordSynced = method && method->passwordSynced;
        showCode(sso_codes::find(sso_codes::registrationStatuses, status.userRegistrationStatus),
                 userRegistrationStatus, &userRegistrationStatusColor,
                 "Unknown user SSO registration status.", here);
        userRegistrationActionEnabled = status.isActionButtonEnabled;
        showCode(sso_codes::find(sso_codes::actionButtonActions, status.actionButtonAction),
                 userRegistrationActionTitle, nullptr, "Unknown user SSO registration action.", here);
        showCode(sso_codes::find(sso_codes::tokenStatuses, status.userTokenStatus), userTokenStatus,
                 &userTokenStatusColor, "Unknown user SSO token status.", here);
        userTokenAuthenticationEnabled = status.isAuthenticateButtonEnabled;
    }
    // Runs for both branches: a user without a name gets false for both flags, since
    // clearUserStatus has just switched userSSOEnabled off.
    if (current) {
        current->ssoEnabled = userSSOEnabled.peek();
        current->ssoPasswordSynced = passwordSynced;
    }
}

// The computer needs no selected user, so there is no clearing branch; absent names fall back to
// the "not configured" text.
void SSOController::updateDeviceSSOStatus() {
    const auto status = ssoManager->deviceStatus();
    const auto here = std::source_location::current();
    deviceSSOEnabled = status.isMersignEnabled;
    updateIdentityProviderIcon(status);
    identityProviderName = status.registeredExtensionName.value_or(sso_codes::notConfiguredText());
    showCode(sso_codes::find(sso_codes::registrationStatuses, status.deviceRegistrationStatus),
             deviceRegistrationStatus, &deviceRegistrationStatusColor,
             "Unknown device SSO registration status.", here);
    deviceRegistrationActionEnabled = status.isActionButtonEnabled;
    showCode(sso_codes::find(sso_codes::actionButtonActions, status.actionButtonAction, true),
             deviceRegistrationActionTitle, nullptr, "Unknown device SSO action.", here);
    // The account name is the manager's text: the note's argument, never its format.
    passwordNote =
        status.accountName ? sso_codes::passwordNote(*status.accountName) : sso_codes::genericPasswordNote();
}

// Shows one code's table row, or "unknown" when `row` is null. `color` may be null for fields that
// have text alone, such as the action titles.
void SSOController::showCode(const SSOCodeRow* row, Observed<std::string>& text, Observed<ui::Color>* color,
                             std::string_view error, const std::source_location& where) {
    if (row) {
        if (color)
            *color = row->color;
        text = sso_codes::text(*row);
        return;
    }
    // "Unknown" is stored before the error is told.
    if (color)
        *color = ui::Color::quaternaryLabel;
    text = sso_codes::unknownText();
    logError(error, where);
}

void SSOController::updateIdentityProviderIcon(const SSODeviceStatus& status) {
    // The generic icon is set first, so both early returns below leave the native image and its
    // view image matching, and no icon of an earlier provider remains.
    identityProviderNativeImage = defaultIdentityProviderIcon();
    identityProviderIcon = ViewImage(identityProviderNativeImage);
    if (!status.registeredBundleIdentifier)
        return;
    const auto application = application_records::bundleRecord(*status.registeredBundleIdentifier, false);
    // A failed lookup keeps the generic icon, without a word.
    if (!application)
        return;
    identityProviderNativeImage = system_images::iconForFile(application->path);
    identityProviderIcon = ViewImage(identityProviderNativeImage);
}

// Updates the two flags of the given user, who need not be the selected one, and leaves the
// controller's own observed fields alone.
void SSOController::refreshSSOState(User& of) {
    const auto name = shortNameOf(&of);
    if (!name) {
        of.ssoEnabled = false;
        of.ssoPasswordSynced = false;
        return;
    }
    const auto status = ssoManager->statusForUserName(*name);
    of.ssoEnabled = status.isMersignEnabled;
    of.ssoPasswordSynced =
        status.authenticationMethod == static_cast<std::int64_t>(SSOAuthenticationMethod::password);
}

void SSOController::startUserRegistrationAction() {
    const auto name = shortNameOf(user.peek().get());
    if (!name)
        return;
    // The action the manager reports now, whatever title the button shows.
    const auto status = ssoManager->statusForUserName(*name);
    ssoManager->startUserAction(status.actionButtonAction, *name);
}

// Asks for authentication by its fixed code, so unlike startUserRegistrationAction it needs no
// status first. Without a name nothing is sent.
void SSOController::authenticateUser() {
    if (const auto name = shortNameOf(user.peek().get()))
        ssoManager->startUserAction(static_cast<std::int64_t>(SSOActionButtonAction::authenticate), *name);
}

void SSOController::startDeviceAction() {
    // Read again at the click, so the action sent is the manager's present one even if the row has
    // not been refreshed yet.
    const auto status = ssoManager->deviceStatus();
    ssoManager->startDeviceAction(status.actionButtonAction);
}

} // namespace pane
