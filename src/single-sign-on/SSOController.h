#pragma once
// The pane's model of the platform's single sign-on: the state of this computer
// and of one user, as texts, badge colours and button titles made from the
// settings manager's codes, and the single sign-on flags of the user models.
// One instance per process, on the main queue. Every refresh asks the manager
// again; its notifications and the `user` setter each schedule one refresh.

#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "core/Account.h"
#include "core/ViewImage.h"
#include "foundation/Observation.h"
#include "foundation/SharedInstance.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformImage.h"
#include "platform/SingleSignOnSettingsManager.h"
#include "single-sign-on/SSOStatusCodes.h"
#include "ui/Node.h"

namespace pane {

class SSOController : public std::enable_shared_from_this<SSOController>,
                      public SharedInstance<SSOController> {
public:
    // shared(), hasShared(), resetSharedForTesting().
    friend SharedInstance<SSOController>;

    ~SSOController();
    SSOController(const SSOController&) = delete;
    SSOController& operator=(const SSOController&) = delete;

    // The generic application icon, made once.
    static const PlatformImageRef& defaultIdentityProviderIcon();

    // The user whose state the user fields show. Every assignment, of the same
    // account too, schedules one refresh of the user fields; none runs inside.
    class UserField {
    public:
        UserField(SSOController& owner, ObservationRegistrar* registrar)
            : owner_(owner), field_(nullptr, registrar) {}
        UserField(const UserField&) = delete;
        UserField& operator=(const UserField&) = delete;
        const std::shared_ptr<User>& get() const { return field_.get(); }
        operator const std::shared_ptr<User>&() const { return field_.get(); }
        const std::shared_ptr<User>& peek() const { return field_.peek(); }
        void set(std::shared_ptr<User> value);
        UserField& operator=(std::shared_ptr<User> value) {
            set(std::move(value));
            return *this;
        }
        ObservationSubscription subscribe(std::function<void()> callback) {
            return field_.subscribe(std::move(callback));
        }

    private:
        SSOController& owner_;
        Observed<std::shared_ptr<User>, AccountRefEqual> field_;
    };

private:
    // Declared before the fields: they report to it.
    ObservationRegistrar registrar_;

public:
    Observed<std::string> passwordNote{sso_codes::genericPasswordNote(), &registrar_};
    UserField user{*this, &registrar_};
    Observed<bool> userSSOEnabled{false, &registrar_};
    Observed<std::string> userLogin{std::string(), &registrar_};
    Observed<std::string> userAuthMethod{std::string(), &registrar_};
    Observed<ui::Color> userRegistrationStatusColor{ui::Color::quaternaryLabel, &registrar_};
    Observed<std::string> userRegistrationStatus{std::string(), &registrar_};
    Observed<bool> userRegistrationActionEnabled{false, &registrar_};
    Observed<std::string> userRegistrationActionTitle{std::string(), &registrar_};
    Observed<ui::Color> userTokenStatusColor{ui::Color::quaternaryLabel, &registrar_};
    Observed<std::string> userTokenStatus{std::string(), &registrar_};
    Observed<bool> userTokenAuthenticationEnabled{false, &registrar_};
    Observed<bool> deviceSSOEnabled{false, &registrar_};
    PlatformImageRef identityProviderNativeImage = defaultIdentityProviderIcon();
    Observed<ViewImage> identityProviderIcon{ViewImage(defaultIdentityProviderIcon()), &registrar_};
    Observed<std::string> identityProviderName{std::string(), &registrar_};
    Observed<ui::Color> deviceRegistrationStatusColor{ui::Color::quaternaryLabel, &registrar_};
    Observed<std::string> deviceRegistrationStatus{std::string(), &registrar_};
    Observed<bool> deviceRegistrationActionEnabled{false, &registrar_};
    Observed<std::string> deviceRegistrationActionTitle{std::string(), &registrar_};
    std::unique_ptr<SingleSignOnSettingsManager> ssoManager = std::make_unique<SingleSignOnSettingsManager>();

    // Told of every change of any observed field.
    ObservationRegistrar& observationRegistrar() { return registrar_; }

    // The user fields from a fresh status of `user`, then `user`'s two flags.
    void updateUserSSOStatus();
    // The device fields and the password note from a fresh device status.
    void updateDeviceSSOStatus();
    // A user model's two flags from a fresh status, at once; no field of this
    // controller changes.
    void refreshSSOState(User& of);

    // The rows' buttons; none needs authentication.
    void startUserRegistrationAction();
    void authenticateUser();
    void startDeviceAction();

    // Each arrival schedules one refresh of its side; the contents are not read.
    void userRegistrationStatusDidChange(const Notification& notification);
    void deviceRegistrationStatusDidChange(const Notification& notification);

private:
    SSOController();
    void scheduleUserRefresh();
    void scheduleDeviceRefresh();
    void clearUserStatus();
    void updateIdentityProviderIcon(const SSODeviceStatus& status);
    // A code's text (and badge colour) from its table row; without a row
    // "Unknown" and the quaternary colour, then the error, logged as `where`.
    void showCode(const SSOCodeRow* row, Observed<std::string>& text, Observed<ui::Color>* color,
                  std::string_view error, const std::source_location& where);
};

} // namespace pane
