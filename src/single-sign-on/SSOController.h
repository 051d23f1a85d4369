#pragma once
// The single sign-on controller, as far as the account lists and the detail
// sheet need it: the single sign-on flags of a user model, and the user whose
// single sign-on rows the detail sheet shows.

#include <memory>

#include "core/Account.h"
#include "foundation/Observation.h"
#include "foundation/SharedInstance.h"

namespace pane {

// One instance (shared(), hasShared(), resetSharedForTesting()).
class SSOController : public SharedInstance<SSOController>,
                      public std::enable_shared_from_this<SSOController> {
public:
    // Sets the user's single sign-on flags from the platform's status of its
    // record; a user without a record, or one the platform has no status for,
    // gets both flags off.
    void refreshSSOState(User& of);

    // The user the detail sheet's single sign-on rows describe; compared by
    // record. Every assignment, equal or not, posts a refresh of its state.
    class UserField {
    public:
        explicit UserField(SSOController& owner) : owner_(owner) {}
        const std::shared_ptr<User>& get() const { return field_.get(); }
        const std::shared_ptr<User>& peek() const { return field_.peek(); }
        void set(std::shared_ptr<User> user);
        UserField& operator=(std::shared_ptr<User> user) {
            set(std::move(user));
            return *this;
        }
        ObservationSubscription subscribe(std::function<void()> callback) {
            return field_.subscribe(std::move(callback));
        }

    private:
        SSOController& owner_;
        Observed<std::shared_ptr<User>, AccountRefEqual> field_{nullptr};
    };
    UserField user{*this};

    // Recomputes the single sign-on state of `user`, on the main queue.
    void updateUserSSOStatus();
    // How many refreshes have run, for tests.
    int userStatusUpdates() const { return userStatusUpdates_; }

private:
    int userStatusUpdates_ = 0;
};

} // namespace pane
