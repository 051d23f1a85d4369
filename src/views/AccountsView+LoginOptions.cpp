// The login options: the automatic-login picker, the network users' switch and
// options sheet, and the network account server row. The section keeps no login
// state: it shows the login controller's and asks for authentication before
// any change.

#include "accounts/AccountsController.h"
#include "login/LoginController.h"
#include "platform-sheets/AutoLoginSheet.h"
#include "server/ServerOverviewView.h"
#include "server/ServersController.h"
#include "ui/Elements.h"
#include "views/AccountsView.h"
#include "views/AuthenticatedAction.h"
#include "views/ButtonLabel.h"
#include "views/NetworkAccountsView.h"

namespace pane {

using namespace ui;

namespace {
// Used twice in networkUsersRow: as the toggle's own label, which is hidden, and as the visible
// label of the row, so the two read alike.
constexpr const char* networkUsersLabel = "Allow network users to log in at login window";

// Off, or users whose records are equal (two record-less users too).
bool sameChoice(const std::shared_ptr<User>& a, const std::shared_ptr<User>& b) {
    return AccountRefEqual{}(a, b);
}
} // namespace

// The first two rows depend on the login controller and accounts controller; the server row is
// added in every case, so the list is never empty. With both flags off it holds that one row.
std::vector<Element> AccountsView::loginOptions() {
    std::vector<Element> rows;
    if (accountsController.showAutoLogin.get())
        // Every user is an option: a row opening its sheet need not list them again.
        rows.push_back(ObservedPart([this] { return autoLoginRow(); }).id("auto-login-part"));
    if (loginController.showNetworkUserOptions.get())
        rows.push_back(networkUsersRow());
    // The factory captures a pointer to the shared controller instead of `this`, so making the
    // child does not reach through the view.
    rows.push_back(Child<ServerOverviewView>([servers = &serversController] {
                       return std::make_shared<ServerOverviewView>(*servers);
                   }).id("network-account-server"));
    return rows;
}

// The title stands alone while automatic login is available. Otherwise a second line says why not:
// a managed setting shows the restriction, even without a help text, and any other cause shows the
// plain help.
Element AccountsView::autoLoginLabel() {
    Element title = Text("Automatically log in as", "Picker title.");
    if (loginController.autoLoginEnabled.get())
        return title;
    const auto help = loginController.autoLoginHelp.get();
    Element second;
    if (loginController.autoLoginManaged.get()) {
        RestrictionOptions options;
        if (help) {
            options.symbol = loginController.autoLoginIcon.get().value_or(std::string());
            options.rendering = SymbolRendering::multicolor;
            options.text = help;
        }
        second = ManagedRestriction(options).identifier("auto-login-restriction");
    } else if (help) {
        second = Verbatim(*help).identifier("auto-login-help");
    }
    // Still empty when the login is disabled but neither managed nor explained; the title then
    // goes out without a stack around it.
    if (second.empty())
        return title;
    return VStack({title, second}, Alignment::leading);
}

Element AccountsView::autoLoginRow() {
    std::vector<PickerOption<std::shared_ptr<User>>> options;
    // Off is the null user. The same null travels through pickAutoLoginUser to setAutoLoginUser,
    // so no separate flag for it is needed.
    options.emplace_back(nullptr, Text("Off", "Picker option title."), false, "off");
    for (const auto& user : accountsController.autoLoginUsers.get())
        options.emplace_back(user, user->displayName.get(), false, user->id.get().value_or("guest"));
    auto* login = &loginController;
    // Reading comes straight from the controller, but writing goes through pickAutoLoginUser,
    // which puts the authentication between a choice and its effect.
    Binding<std::shared_ptr<User>> selection(
        [login] { return login->autoLoginUser.get(); },
        [this](std::shared_ptr<User> chosen) { pickAutoLoginUser(chosen); });
    const bool enabled = loginController.autoLoginEnabled.get();
    Element picker = Picker(autoLoginLabel(), selection, std::move(options), sameChoice)
                         .identifier("auto-login-picker")
                         .disabled(!enabled);
    // The controller's own explanation wins; the general wording about a profile stands in when it
    // has none.
    if (!enabled)
        picker = picker.help(loginController.autoLoginHelp.get().value_or(restrictionWording("profile")));
    // Two states drive the sheet, and pickAutoLoginUser sets both: the flag and the record it is
    // for. The first callback clears the record; the last one validates the automatic login
    // whatever its argument says.
    return autoLoginSheet(
        std::move(picker).id("auto-login"), bind(showAutoLoginSheet),
        [this] { selectedAutoLoginUser.set(nullptr); }, selectedAutoLoginUser.get(),
        [login](bool) { login->validateAutoLogin(); });
}

// Shows the choice at once, then authenticates. Going from Off to A writes A; a cancellation puts
// Off back, unless the state has meanwhile become B, which is kept.
void AccountsView::pickAutoLoginUser(const std::shared_ptr<User>& chosen) {
    // Copied before the state is overwritten, because the failure path needs it. Choosing what is
    // already shown returns early and asks for no password.
    const auto previous = loginController.autoLoginUser.peek();
    if (sameChoice(chosen, previous))
        return;
    // The picker shows the choice while the authentication runs.
    loginController.autoLoginUser.set(chosen);
    authenticateThen(
        environment().withCurrentWindow, weak_from_this(),
        [this, chosen] {
            auto& login = loginController;
            // The returned record decides what follows: a record opens the sheet for that user,
            // null opens none. It is stored before the flag so that the sheet has its user when it
            // appears.
            selectedAutoLoginUser.set(login.setAutoLoginUser(chosen));
            showAutoLoginSheet.set(selectedAutoLoginUser.peek() != nullptr);
            // A choice that could not be applied must not stay on screen.
            if (!selectedAutoLoginUser.peek())
                login.validateAutoLogin();
        },
        [this, chosen, previous](AuthResult) {
            // Only the optimistic choice is taken back; a newer value stays.
            if (sameChoice(loginController.autoLoginUser.peek(), chosen))
                loginController.autoLoginUser.set(previous);
        });
}

Element AccountsView::networkUsersRow() {
    auto* login = &loginController;
    const bool allowed = loginController.allowNetworkUsersToLoginState.get();
    Element toggle = Toggle(Text(networkUsersLabel, "Toggle switch label."),
                            Binding<bool>([login] { return login->allowNetworkUsersToLoginState.get(); },
                                          [this](bool allow) { switchNetworkUsers(allow); }))
                         .toggleStyleSwitch()
                         .labelsHidden()
                         .identifier("network-users-switch");
    Element options = Button(Verbatim(buttonLabel("Options…")), [this] { openNetworkAccountsOptions(); })
                          .identifier("network-users-options")
                          .disabled(!allowed);
    // The sheet's binding and its Done button work on this one state, so Done closes the sheet by
    // writing false to it.
    auto* shown = &showNetworkAccountsOptions;
    return LabeledRow(Text(networkUsersLabel, "Toggle switch label."), {toggle, options})
        .id("network-users")
        .sheet(bind(showNetworkAccountsOptions), [shown] {
            Element done = Button(Verbatim(buttonLabel("Done")), [shown] {
                               shown->set(false);
                           }).keyboardShortcut(KeyboardShortcut::defaultAction());
            return Form({Child<NetworkAccountsView>([] { return std::make_shared<NetworkAccountsView>(); })})
                .formStyleGrouped()
                .identifier("network-accounts-sheet")
                .toolbar({ToolbarItem(ToolbarPlacement::confirmationAction, done)});
        });
}

// No failure handler is needed: the toggle's setter writes nothing before the authentication, so a
// cancellation leaves nothing to take back, unlike the picker's choice.
void AccountsView::switchNetworkUsers(bool allow) {
    authenticateThen(environment().withCurrentWindow, weak_from_this(),
                     [this, allow] { loginController.setAllowNetworkUsersToLogin(allow); });
}

void AccountsView::openNetworkAccountsOptions() {
    // The flag and the reload come before the sheet's state turns true, so the sheet's content is
    // built after both.
    loginController.showNetAccounts = true;
    loginController.reloadAllowedNetworkAccounts();
    showNetworkAccountsOptions.set(true);
}

} // namespace pane
