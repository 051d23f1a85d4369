/*
 * Shows the guest account's picture and name, and three switches for guest login, the adult
 * websites limit and shared folder access. Each switch is described by one Switch value holding
 * how to read, apply and lock it and how to name its undo, so a single path serves all three. A
 * flip goes through change, which notes the old value and authenticates, then applyChange, which
 * writes and registers the undo. The undo authenticates again and writes the old value back. What
 * these steps need travels in a SwitchContext, so they can run after the view has gone.
 */
#include "views/GuestDetailView.h"

#include <utility>

#include "foundation/Localized.h"
#include "ui/Elements.h"
#include "ui/Undo.h"
#include "views/AuthenticatedAction.h"
#include "views/PictureContent.h"

namespace pane {

using namespace ui;

namespace {

constexpr double headerHeight = 64;
constexpr double pictureSide = 74;

// What a change and its undo keep: never the view, which the sheet may have
// dropped by the time the host runs the undo.
struct SwitchContext {
    // Points at one of the function-level statics below, which last until the program ends, so it
    // stays valid however late the undo runs. A Switch with a shorter life must not be used here.
    const GuestDetailView::Switch* which;
    // Held weakly, so that an undo waiting in the host does not keep the controller alive; each
    // use locks it and gives up on null.
    std::weak_ptr<AccountsController> controller;
    CurrentWindowAction window;
    // Shared with the view, so the flag can still be written once the view has been dropped.
    std::shared_ptr<State<bool>> progress;
};

// The progress flag is raised around the write for the switches that ask for it, and is lowered as
// soon as apply returns.
void applyValue(const SwitchContext& context, AccountsController& controller, bool value) {
    if (context.which->showsProgress)
        context.progress->set(true);
    context.which->apply(controller, value);
    if (context.which->showsProgress)
        context.progress->set(false);
}

// The lock that disables the switch now is asked again: a profile that arrived
// since the change keeps the undo from reaching the platform.
void undoChange(const SwitchContext& context, bool oldValue) {
    // The lock is tested before the prompt, so that nobody authenticates for a change that cannot
    // be made, and once more afterwards, because the state can change while the prompt is open.
    // The undo writes through applyValue and registers no further undo.
    const auto controller = context.controller.lock();
    if (!controller || context.which->locked(*controller))
        return;
    authenticateThen(context.window, context.controller, [context, oldValue] {
        const auto current = context.controller.lock();
        if (!current || context.which->locked(*current))
            return;
        applyValue(context, *current, oldValue);
    });
}

void applyChange(const SwitchContext& context, const std::shared_ptr<UndoProxy>& undoProxy, bool newValue,
                 bool oldValue) {
    const auto controller = context.controller.lock();
    if (!controller)
        return;
    // The write comes before the test for an undo proxy, so a host without undo still gets the
    // change.
    applyValue(context, *controller, newValue);
    if (!undoProxy)
        return;
    // The name follows the new value and the undo carries the old one. Turning guest login on
    // passes newValue true, which gives "turning on Guest", and the undo later applies oldValue,
    // normally false.
    auto name = localized(newValue ? context.which->nameWhenOn : context.which->nameWhenOff,
                          "Undo menu action name, preceded by the word \"Undo\".");
    // A declined action leaves the change standing, without an undo.
    undoProxy->registerUndo(
        {std::move(name), std::nullopt, [context, oldValue] { undoChange(context, oldValue); }});
}

} // namespace

GuestDetailView::GuestDetailView(AccountRef guestAccount)
    : accountsController(AccountsController::shared()), guest(std::move(guestAccount)) {}

// Any one of three conditions locks the switch: guest settings are managed, the logged-in user is
// the guest, or the creation of local users is managed.
bool GuestDetailView::guestLoginLocked(const AccountsController& controller) {
    if (controller.guestManaged.get())
        return true;
    const auto& me = controller.me.get();
    if (me && me->kind() == Account::Kind::guest)
        return true;
    return controller.createLocalUserManaged.get();
}

// The lambdas capture nothing and take the controller as an argument, so this static holds no
// view. It is the one switch of the three that shows progress.
const GuestDetailView::Switch& GuestDetailView::guestLoginSwitch() {
    static const Switch which{[](const AccountsController& c) { return c.guestState.peek(); },
                              [](AccountsController& c, bool value) { c.setGuestEnabled(value); },
                              [](const AccountsController& c) { return guestLoginLocked(c); },
                              "turning on Guest",
                              "turning off Guest",
                              true};
    return which;
}

const GuestDetailView::Switch& GuestDetailView::parentalControlSwitch() {
    // Guest login being off does not lock it: the limit is set back all the same.
    static const Switch which{[](const AccountsController& c) { return c.guestParentalControlState.peek(); },
                              [](AccountsController& c, bool value) { c.setGuestParentalControls(value); },
                              [](const AccountsController& c) { return c.guestManaged.peek(); },
                              "turning on adult websites limit for Guest",
                              "turning off adult websites limit for Guest",
                              false};
    return which;
}

// The lock here is the same condition that disables the toggle in guestAccessSection. The two have
// to agree, or an undo could write what the switch itself refuses.
const GuestDetailView::Switch& GuestDetailView::kwrAccessSwitch() {
    static const Switch which{[](const AccountsController& c) { return c.guestKWRState.peek(); },
                              [](AccountsController& c, bool value) { c.setGuestKWRAccess(value); },
                              [](const AccountsController& c) { return c.createLocalUserManaged.peek(); },
                              "turning on allow guest users to connect to shared folders",
                              "turning off allow guest users to connect to shared folders",
                              false};
    return which;
}

Element GuestDetailView::body() {
    const bool locked = guestLoginLocked(accountsController);
    return ui::Group({identitySection(), guestLoginSection(locked), guestAccessSection()});
}

// The header keeps its place and height when there is no picture, and the name row shows an empty
// string when there is no account.
Element GuestDetailView::identitySection() {
    const auto shown = guest.get();
    std::vector<Element> header{Spacer()};
    if (shown) {
        if (const auto picture = shown->picture.get())
            header.push_back(
                Image(pictureContent(*picture)).frame(pictureSide, pictureSide).identifier("guest-picture"));
    }
    header.push_back(Spacer());
    return Section(
        {LabeledRow(Text("User name", "Label for user name."),
                    {Verbatim(shown ? shown->displayName.get() : std::string()).identifier("guest-name")})},
        HStack(std::move(header)).frame(std::nullopt, headerHeight).identifier("guest-header"));
}

Element GuestDetailView::guestLoginSection(bool locked) {
    auto& controller = accountsController;
    std::vector<Element> title{Text("Allow guests to log in to this computer", "Toggle title.")};
    if (showProgress->get())
        title.push_back(ProgressView().controlSize(ControlSize::small).identifier("guest-login-progress"));
    std::vector<Element> label{
        HStack(std::move(title)),
        Text("Enabling the guest user account reduces the security of your Brantel by temporarily allowing "
             "use of your computer without a password. For increased security, enable Ossiter to limit "
             "access to a Web Browser.",
             "Toggle subtitle.")};
    const auto help = controller.guestToggleHelp.get();
    // The note depends on why the switch is locked. Managed guest settings show a restriction
    // note, with the help's text if there is one; another lock shows the help's text alone. With
    // no help in that second case there is no note, and the tooltip falls back to the general
    // profile wording.
    if (locked) {
        if (controller.guestManaged.get()) {
            RestrictionOptions options;
            if (help)
                options.text = help->text;
            label.push_back(
                ManagedRestriction(options).font(Font::subheadline).identifier("guest-login-note"));
        } else if (help) {
            label.push_back(Verbatim(help->text).font(Font::subheadline).identifier("guest-login-note"));
        }
    }
    // The getter reads the controller, not the requested value, so a flip whose prompt is declined
    // leaves the switch showing the state still in force.
    Binding<bool> isOn{[&controller] { return controller.guestState.get(); },
                       [this](bool value) { setGuestEnabled(value); }};
    Element toggle = Toggle(VStack(std::move(label), Alignment::leading), isOn)
                         .toggleStyleSwitch()
                         .identifier("guest-login")
                         .disabled(locked);
    if (locked)
        toggle = toggle.help(help ? help->text : restrictionWording("profile"));
    return Section({std::move(toggle)});
}

Element GuestDetailView::guestAccessSection() {
    auto& controller = accountsController;
    const bool guestOn = controller.guestState.get();
    // While guest login is off the limit reads as off and is disabled, though the stored value is
    // untouched. A stored true with guestOn false shows off, and shows on again once guest login
    // returns.
    Binding<bool> limit{
        [&controller, guestOn] { return guestOn && controller.guestParentalControlState.get(); },
        [this](bool value) { setGuestParentalControl(value); }};
    Element limitToggle = Toggle(Text("Limit adult websites", "Toggle title."), limit)
                              .toggleStyleSwitch()
                              .identifier("guest-parental-control")
                              .disabled(controller.guestManaged.get() || !guestOn);

    const auto& managedHelp = controller.createLocalUserHelp.get();
    std::vector<Element> label{Text("Allow guest users to connect to shared folders", "Toggle title.")};
    // The managed help appears twice when it is not empty: as a line under the title and as the
    // toggle's tooltip.
    if (!managedHelp.empty())
        label.push_back(Verbatim(managedHelp).identifier("guest-kwr-help"));
    Binding<bool> shared{[&controller] { return controller.guestKWRState.get(); },
                         [this](bool value) { setGuestKWRAccess(value); }};
    Element sharedToggle = Toggle(VStack(std::move(label), Alignment::leading), shared)
                               .toggleStyleSwitch()
                               .identifier("guest-kwr-access")
                               .disabled(controller.createLocalUserManaged.get());
    if (!managedHelp.empty())
        sharedToggle = sharedToggle.help(managedHelp);
    return Section({std::move(limitToggle), std::move(sharedToggle)});
}

void GuestDetailView::setGuestEnabled(bool enabled) {
    change(guestLoginSwitch(), enabled);
}

void GuestDetailView::setGuestParentalControl(bool enabled) {
    change(parentalControlSwitch(), enabled);
}

void GuestDetailView::setGuestKWRAccess(bool enabled) {
    change(kwrAccessSwitch(), enabled);
}

// The old value is read before the prompt, so the undo returns to the state in force when the
// switch was flipped.
void GuestDetailView::change(const Switch& which, bool newValue) {
    // The controller's own value, not what the switch shows.
    const bool oldValue = which.oldValue(accountsController);
    SwitchContext context{&which, accountsController.weak_from_this(), environment().withCurrentWindow,
                          showProgress};
    // The undo proxy is copied now, since the follow-up may run when the view and its environment
    // are no longer there to ask. Without a successful authentication, nothing is written or
    // registered.
    authenticateThen(context.window, context.controller,
                     [context, undoProxy = environment().undoProxy, newValue, oldValue] {
                         applyChange(context, undoProxy, newValue, oldValue);
                     });
}

} // namespace pane
