/*
 * Shows a group's name field and the toggles that make users and other groups its members. The
 * name goes into the controller's editedGroupName and waits there, while a toggle passes through
 * memberToggle to setMembership, which authenticates and then has the controller write. Whether a
 * toggle is on is worked out from the group's member lists each time the sections are built.
 */
#include "views/GroupDetailView.h"

#include <algorithm>
#include <utility>

#include "foundation/Scheduler.h"
#include "ui/Elements.h"
#include "views/AuthenticatedAction.h"
#include "views/PictureContent.h"

namespace pane {

using namespace ui;

namespace {
constexpr double userPictureSide = 32;
constexpr double groupPictureSide = 36;

// An account without a picture gives an empty element, which withIcon recognises, returning the
// title alone instead of a stack with a gap.
Element picture(const Account& account, double side, bool circle) {
    const auto shown = account.picture.get();
    if (!shown)
        return Element();
    Element image = Image(pictureContent(*shown)).frame(side, side);
    return circle ? image.clipCircle() : image;
}

Element withIcon(Element icon, Element title) {
    if (icon.empty())
        return title;
    return HStack({std::move(icon), std::move(title)});
}
} // namespace

GroupDetailView::GroupDetailView(CurrentWindowAction window, AccountsController& controller,
                                 std::shared_ptr<pane::Group> shownGroup)
    : withCurrentWindow(std::move(window)), accountsController(controller), group(std::move(shownGroup)) {}

// Compares the accounts themselves rather than their pointers, so two separate models of one
// account match. Null entries in the list are skipped.
bool GroupDetailView::isMember(const std::vector<AccountRef>& members, const Account& candidate) {
    return std::any_of(members.begin(), members.end(),
                       [&candidate](const AccountRef& member) { return member && *member == candidate; });
}

Element GroupDetailView::body() {
    const auto shown = group.get();
    std::vector<Element> sections{nameSection()};
    if (shown) {
        sections.push_back(userMembersSection(shown));
        sections.push_back(groupMembersSection(shown));
    }
    return ui::Group(std::move(sections));
}

Element GroupDetailView::nameSection() {
    // The binding refers to the controller's field directly, so typed text outlasts this view and
    // is there for the sheet's OK to save.
    auto& edited = accountsController.editedGroupName;
    Binding<std::string> name{[&edited] { return edited.get(); },
                              [&edited](std::string text) { edited.set(std::move(text)); }};
    std::vector<Element> rows{TextField(Text("Group name", "Label for group name."), name)
                                  .identifier("group-name")
                                  .focused([this] { return groupNameFocused.get(); },
                                           [this](bool focused) { groupNameFocused = focused; })};
    if (const auto& warning = accountsController.groupNameWarning.get())
        rows.push_back(Verbatim(*warning)
                           .foregroundColor(Color::red)
                           .errorLine("group-name")
                           .identifier("group-name-warning"));
    // Focus is dropped in a task of its own, which runs after the appearance handler has returned.
    // The task holds the view weakly because the sheet may have closed by then.
    return Section(std::move(rows)).onAppear([self = weak_from_this()] {
        Task::onMain([self] {
            if (const auto view = self.lock())
                view->groupNameFocused = false;
        });
    });
}

Element GroupDetailView::userMembersSection(const std::shared_ptr<pane::Group>& shown) {
    const auto& users = accountsController.users.get();
    // The size is tested before guests are filtered out. A list of one gives no section, while a
    // list of one user and the guest has size 2 and gives a section with a single row.
    if (users.size() < 2)
        return Element();
    const auto& members = shown->userMembers.get();
    std::vector<Element> rows;
    for (const auto& user : users) {
        if (!user || user->kind() == Account::Kind::guest)
            continue;
        Element title =
            VStack({Verbatim(user->displayName.get()), Verbatim(user->details.get())}, Alignment::leading);
        Element toggle = memberToggle(user, withIcon(picture(*user, userPictureSide, true), std::move(title)),
                                      isMember(members, *user));
        rows.push_back(std::move(toggle));
    }
    return Section(std::move(rows), Text("User Members", "Section title.")).identifier("user-members");
}

Element GroupDetailView::groupMembersSection(const std::shared_ptr<pane::Group>& shown) {
    const auto& groups = accountsController.groups.get();
    // The shown group is normally in this list itself, so one entry means there is no other group
    // to offer. With groups A and B and A shown, the section has one row, for B.
    if (groups.size() < 2)
        return Element();
    const auto& members = shown->groupMembers.get();
    std::vector<Element> rows;
    for (const auto& candidate : groups) {
        // The shown group by its record, whichever model holds it.
        if (!candidate || *candidate == *shown)
            continue;
        Element label =
            withIcon(picture(*candidate, groupPictureSide, false), Verbatim(candidate->displayName.get()));
        rows.push_back(memberToggle(candidate, std::move(label), isMember(members, *candidate)));
    }
    return Section(std::move(rows), Text("Group Members", "Section title.")).identifier("group-members");
}

// The getter returns the value fixed when the row was built, so flipping the toggle does not
// change what it reports. It reads differently only after the section is built again from a
// changed member list. The setter merely starts the request.
Element GroupDetailView::memberToggle(const AccountRef& candidate, Element label, bool on) {
    Binding<bool> membership{[on] { return on; },
                             [this, candidate](bool value) { setMembership(value, candidate); }};
    const auto guid = candidate->id.get().value_or(std::string());
    return Toggle(std::move(label), membership).identifier("member-" + candidate->unixName()).id(guid);
}

void GroupDetailView::setMembership(bool isMember, const AccountRef& candidate) {
    // The write waits for the prompt; nothing changes on screen until then.
    auto* controller = &accountsController;
    // The group is read when the toggle is flipped, not when the prompt is answered, so the write
    // goes to the group that was on screen at that moment, even if the view's group has changed
    // since.
    authenticateThen(withCurrentWindow, accountsController.weak_from_this(),
                     [controller, shown = group.peek(), candidate, isMember] {
                         controller->setMembership(shown, candidate, isMember);
                     });
}

} // namespace pane
