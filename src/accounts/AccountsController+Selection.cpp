// The selection: what the detail sheet binds to for the selected account, the
// administrator toggle's rules and the password button of the user section.

#include <algorithm>
#include <cctype>

#include "accounts/AccountsController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "platform/Preferences.h"
#include "single-sign-on/SSOController.h"

namespace pane {

namespace {
// Carries the selected account over into the state the detail sheet shows.
// updateSelectedAccountState branches on the account's kind, fills the edited name and the mobile
// mark, and hands the user to the shared SSO controller, or clears it there for a group. For users
// it first calls updateAdminToggle, which compares the selection with the current user and the
// list of administrators. updateChangePasswordState works separately on the user it is given, with
// one set of rules for the current user and another for everybody else.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A preference the host's own settings lock the button with: an array holding the entry.
bool lockedByAccountSettings() {
    // A missing value or one that is not an array counts as no lock; other entries in the array
    // are ignored.
    const auto value = preferences::copyAppValue("com.velmora.preference.myaccount", "com.velmora.panelry");
    if (!value || !value->is_array())
        return false;
    return std::any_of(value->begin(), value->end(),
                       [](const preferences::Value& entry) { return entry == "ChangePassword"; });
}

// A Boolean a profile forces to true.
bool forcedTrue(const std::string& key, const std::string& domain) {
    // Both conditions are needed: a true value that is merely set does not lock anything, and
    // neither does a forced false or a forced value that is no Boolean.
    return preferences::appValueIsForced(key, domain) &&
           preferences::appBooleanValue(key, domain).value_or(false);
}
} // namespace

void AccountsController::updateSelectedAccountState() {
    const auto selection = selectedAccount.get();
    auto& sso = SSOController::shared();
    if (!selection) {
        isMobileAccount = false;
        sso.user = nullptr;
        return;
    }
    switch (selection->kind()) {
    case Account::Kind::invalid:
    case Account::Kind::guest:
        break;
    case Account::Kind::group: {
        const auto group = asGroup(selection);
        const auto record = group ? group->groupRecord() : nullptr;
        // Checked before the first assignment, so a group without its record changes none of the
        // sheet's state and also skips the two updates after the switch.
        if (!record) {
            logError("A group without its group record is selected. This should never happen.");
            return;
        }
        isMobileAccount = false;
        storeEditedName(editedGroupName, groupNameWarning, record->realName().value_or(std::string()));
        sso.user = nullptr;
        break;
    }
    case Account::Kind::standard:
    case Account::Kind::admin: {
        const auto user = asUser(selection);
        if (!user) {
            logError("A user account that is no user model is selected. This should never happen.");
            return;
        }
        updateAdminToggle(*user);
        const auto record = user->userRecord();
        // Here an account counts as mobile when its record is not local; without a record it does
        // not.
        isMobileAccount = record && !record->isLocal();
        storeEditedName(editedUserName, userNameWarning, record ? record->fullName() : std::string());
        sso.user = user;
        break;
    }
    }
    updateDeleteButton();
    updateMobileAccountState();
}

void AccountsController::updateAdminToggle(const User& user) {
    // Starts from an enabled toggle with no help text, so nothing remains from the previous
    // selection. The rules below run in order and the first that applies decides the help text.
    adminToggleEnabled = true;
    adminToggleHelp = std::string();
    const auto current = me.peek();
    // The current user is settled completely here: an administrator is locked, anyone else keeps
    // the enabled toggle, and the later rules are not reached.
    if (current && sameAccount(&user, current.get())) {
        if (current->kind() == Account::Kind::admin) {
            adminToggleEnabled = false;
            adminToggleHelp = localized("You cannot remove yourself from administrators.", "Help text.");
        }
        return;
    }
    // Applies when the current user is not that administrator, for instance a standard user
    // looking at the one admin account. With two administrators the check passes on to the record.
    if (user.kind() == Account::Kind::admin && admins.peek().size() == 1) {
        adminToggleEnabled = false;
        adminToggleHelp =
            localized("You cannot remove the only administrator on this computer.", "Help text.");
        return;
    }
    const auto record = user.userRecord();
    if (!record || !record->isAdministrator())
        return;
    const auto shortName = record->name().value_or(std::string());
    // The comparison ignores case, so "Admin" and "ADMIN" are locked too, while the help text
    // shows the name as the record spells it.
    if (lowerCased(shortName) == "admin") {
        adminToggleEnabled = false;
        adminToggleHelp = localizedFormat("You cannot remove the user “%@” from administrators.",
                                          "Help text. Param is localized user name.", shortName);
        return;
    }
    // Administrator rights without direct membership come through another group, so this toggle is
    // locked and the help text points to the network administrator.
    if (!record->isDirectAdministrator()) {
        adminToggleEnabled = false;
        adminToggleHelp = localized("This user belongs to a group with administrator privileges. For more "
                                    "information, contact your network administrator.",
                                    "Help text.");
    }
}

void AccountsController::updateChangePasswordState(const std::shared_ptr<User>& user) {
    // These values are reset first because the rules below only ever restrict the button; with no
    // user or no record it stays enabled and visible.
    changePasswordEnabled = true;
    changePasswordHelp = std::nullopt;
    changePasswordHidden = false;
    if (!user)
        return;
    const auto current = me.peek();
    if (current && sameAccount(user.get(), current.get())) {
        // The host's own settings are asked before the first profile key, so when both lock the
        // button the managed account is named as the reason.
        if (lockedByAccountSettings()) {
            changePasswordEnabled = false;
            changePasswordManagedBy = ManagedBy::managedAccount;
        } else if (forcedTrue("ChangePasswordDisabled", "com.velmora.vestrane")) {
            changePasswordEnabled = false;
            changePasswordManagedBy = ManagedBy::profile;
        }
        // Not part of the chain above: when this key is forced it replaces a managed account
        // reason with the profile.
        if (forcedTrue("dontAllowPasswordResetUI", "com.velmora.preference.security")) {
            changePasswordEnabled = false;
            changePasswordManagedBy = ManagedBy::profile;
        }
        return;
    }
    const auto record = user->userRecord();
    if (!record)
        return;
    // This rule and the next are independent. A user with a mobile home and a password server gets
    // a hidden, disabled button that also carries the help text.
    if (record->hasMobileHomeDirectory()) {
        changePasswordEnabled = false;
        changePasswordHidden = true;
    }
    if (record->usesPasswordServer()) {
        changePasswordEnabled = false;
        changePasswordHelp = StyledText{localized("This setting has been configured by a server.", "")};
    }
}

} // namespace pane
