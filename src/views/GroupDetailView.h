#pragma once
// The group's section of the detail sheet: its name (saved by the sheet's OK),
// and a toggle per local user and per other local group saying whether it is a
// member. A toggle asks for an administrator and then writes at once; there is
// no undo, and the sheet's OK and Cancel do not touch it.

#include <memory>

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class GroupDetailView final : public ui::View, public std::enable_shared_from_this<GroupDetailView> {
public:
    GroupDetailView(ui::CurrentWindowAction window, AccountsController& controller,
                    std::shared_ptr<Group> shownGroup);
    ui::Element body() override;

    ui::CurrentWindowAction withCurrentWindow;
    AccountsController& accountsController;
    ui::State<std::shared_ptr<Group>> group;
    ui::State<bool> groupNameFocused{false};

    // Whether `members` holds an account equal to `candidate`, by record: a
    // nested group's entry is a model of its own.
    static bool isMember(const std::vector<AccountRef>& members, const Account& candidate);

private:
    ui::Element nameSection();
    ui::Element userMembersSection(const std::shared_ptr<Group>& shown);
    ui::Element groupMembersSection(const std::shared_ptr<Group>& shown);
    ui::Element memberToggle(const AccountRef& candidate, ui::Element label, bool on);
    void setMembership(bool isMember, const AccountRef& candidate);
};

} // namespace pane
