/*
 * Shows the sheet for choosing the volume of a mobile home and takes the request through
 * confirmation, authentication and a space check. The "Create…" button fills in the texts and
 * raises the alert, the alert's own button starts authentication, and success leads to
 * createMobileAccount, which closes the sheet and passes the request on. The candidate volumes,
 * the selection and the settings live in the shared AccountsController; the view itself holds just
 * the state of its alerts.
 */
#include "network/MobileHomeView.h"

#include "foundation/Localized.h"
#include "foundation/Scheduler.h"
#include "network/PaneImages.h"
#include "platform/MountedVolumes.h"
#include "platform/NotificationCenter.h"
#include "shared/Authentication.h"
#include "ui/Elements.h"
#include "ui/Window.h"

namespace pane {

using namespace ui;

namespace {
using VolumeRef = std::shared_ptr<AccountsController::Volume>;
using Location = MobileSettings::VolumeLocation;

// Seconds between closing the sheets and handing over the request, so that they can close before
// the logout begins.
constexpr double requestDelay = 0.2;

// Decides whether a volume is greyed out in the picker. A placeholder stands for no real volume
// and is disabled under every location. With internalVolumes, a volume whose isInternal is false
// is disabled; with externalVolumes it is the other way round; anyVolume leaves all real volumes
// open.
bool optionDisabled(const AccountsController::Volume& volume, Location location) {
    if (volume.isPlaceHolder)
        return true;
    if (location == Location::internalVolumes)
        return !volume.isInternal;
    if (location == Location::externalVolumes)
        return volume.isInternal;
    return false;
}

struct ConfirmationTexts {
    const char* title;
    const char* message;
};

// Picks one of four texts from two flags; each test relies on the ones before it. Internal and
// encrypted, for example, passes over the first return and takes the second. The strings are
// untranslated literals, so the pointers stay valid, and prepareConfirmation localizes them.
ConfirmationTexts confirmationTexts(bool internal, bool encrypted) {
    if (internal && !encrypted)
        return {
            "Create a mobile account.",
            "Click Create to log out and create a local home folder. Then you can log in to your computer "
            "even when it’s off the network."};
    if (internal)
        return {
            "Create a mobile account with Ossiter encryption.",
            "Click Create to log out and create an encrypted local home folder. Then you can log in to your "
            "computer even when it’s off the network."};
    if (!encrypted)
        return {
            "Create a mobile account on an external hard disk.",
            "Click Create to log out and create a local home folder on the external hard disk. Then you can "
            "use the external hard disk to log in to any computer that’s off the network. You may be "
            "required to enter an administrator name and password."};
    return {
        "Create a mobile account with Ossiter encryption on an external hard disk.",
        "Click Create to log out and create an encrypted local home folder on the external hard disk. Then "
        "you can use the external hard disk to log in to any computer that’s off the network. You may be "
        "required to enter an administrator name and password."};
}
} // namespace

Element MyPickerOptionBody::body() const {
    Element label(Role::label);
    // A placeholder carries the text to show in its id, a real volume in its name.
    const std::string title = volume->isPlaceHolder ? volume->id : volume->name;
    label.node().children.push_back(Verbatim(title).shared());
    if (const auto& icon = volume->icon) {
        ImageContent content;
        content.name = icon->name();
        // This pointer shares ownership with the icon but points at its bytes, so the image data
        // is not copied and lives as long as the content that uses it. An icon without bytes
        // leaves data null, with the name and file still set.
        if (!icon->data().empty())
            content.data = std::shared_ptr<const std::vector<std::uint8_t>>(icon, &icon->data());
        content.file = icon->file().string();
        content.width = content.height = 16;
        label.node().children.push_back(Image(std::move(content)).shared());
    }
    return label;
}

MobileHomeView::MobileHomeView(Binding<bool> presented)
    : accountsController(AccountsController::shared()), isPresented(std::move(presented)) {}

// Title and message are read while the body is built, so they have to be in place before
// showConfirmation turns true. The two alerts hang on separate flags: one asks for confirmation,
// the other reports too little space.
Element MobileHomeView::body() {
    auto form = Form({Section({volumePicker()})}).formStyleGrouped().toolbar(toolbar());
    std::vector<AlertButton> buttons;
    buttons.emplace_back(Text("Create", "Button label."), ButtonRole::none,
                         [this] { authenticateAndCreate(); });
    buttons.emplace_back(Text("Cancel", "Button label."), ButtonRole::cancel);
    form.alert(alertTitle.get(), bind(showConfirmation), std::move(buttons), alertMessage.get());
    if (auto icon = paneImage("MobileHome"))
        form.alertIcon(std::move(*icon));
    form.alert(localized("There isn’t enough free space to create the home folder.", "Alert title."),
               bind(showError));
    return form.identifier("mobile-home");
}

Element MobileHomeView::volumePicker() {
    // The binding below captures the controller instead of the view, as the selection belongs to
    // the controller and is written straight into it.
    auto* controller = &accountsController;
    const auto& settings = controller->mobileSettings;
    std::vector<PickerOption<VolumeRef>> options;
    for (const auto& volume : controller->mobileHomeCandidateVolumes.get())
        options.emplace_back(volume, MyPickerOptionBody{volume}.body(),
                             optionDisabled(*volume, settings.homeVolumeLocation), volume->id);
    Binding<VolumeRef> selection(
        [controller] { return controller->selectedMobileHomeVolume.get(); },
        [controller](VolumeRef volume) { controller->selectedMobileHomeVolume = volume; });
    // When the managed settings fix where the home goes, the picker stays visible but cannot be
    // changed.
    return Picker(Text("Home folder on", "Picker label."), selection, std::move(options),
                  AccountsController::VolumeRefEqual{})
        .pickerStyle(PickerStyle::popUp)
        .disabled(settings.homeVolumeNameIsForced)
        .identifier("mobile-home-volume");
}

std::vector<Element> MobileHomeView::toolbar() {
    // Read once for both tests: with no selection, or with a placeholder selected, "Create…" is
    // disabled.
    const auto selected = accountsController.selectedMobileHomeVolume.get();
    return {ToolbarItem(ToolbarPlacement::cancellationAction,
                        Button(Text("Cancel", "Button label."), [this] { stopObservingVolumes(); })
                            .keyboardShortcut(KeyboardShortcut::cancelAction())
                            .identifier("mobile-home-cancel")),
            ToolbarItem(ToolbarPlacement::confirmationAction,
                        Button(Text("Create…", "Button label."), [this] { prepareConfirmation(); })
                            .disabled(!selected || selected->isPlaceHolder)
                            .identifier("mobile-home-create"))};
}

// The registered observer is the controller, not this view. This can run twice for one sheet,
// first from "Create…" and then from Cancel, so removing an observer that is already gone must do
// no harm.
void MobileHomeView::removeMountObservers() {
    auto& workspace = NotificationCenter::workspaceCenter();
    workspace.removeObserver(&accountsController, mounted_volumes::didMountNotification);
    workspace.removeObserver(&accountsController, mounted_volumes::didUnmountNotification);
}

void MobileHomeView::stopObservingVolumes() {
    isPresented.set(false);
    removeMountObservers();
}

void MobileHomeView::prepareConfirmation() {
    const bool internal = accountsController.isSelectedVolumeInternal();
    const bool encrypted = accountsController.mobileSettings.useOssiter;
    const auto texts = confirmationTexts(internal, encrypted);
    // The texts are set before the flag that shows the alert, so it cannot come up with the
    // wording of an earlier choice.
    alertTitle = localized(texts.title, "Alert title.");
    alertMessage = localized(texts.message, "Alert message.");
    showConfirmation = true;
    // Even when the confirmation is then cancelled, the list follows mounts no more.
    removeMountObservers();
}

// Holds the view weakly, so an authentication that ends after the sheet is gone does nothing. Any
// result other than success ends here and leaves the sheet open. The view is locked only once the
// main task runs, since it may disappear on the way there.
void MobileHomeView::authenticateAndCreate() {
    std::weak_ptr<MobileHomeView> weak = weak_from_this();
    auto completion = [weak](AuthResult result) {
        if (result != AuthResult::succeeded)
            return;
        Task::onMain([weak] {
            if (auto view = weak.lock())
                view->createMobileAccount();
        });
    };
    // The lambda takes the local completion by reference and moves it out, so it has to run before
    // this method returns, and no more than once.
    environment().withCurrentWindow([&](std::shared_ptr<Window> window) {
        Authentication::perform({Authentication::Options::allowBiometrics}, nullptr, window.get(),
                                std::move(completion));
    });
}

// The space check comes after authentication and before anything is closed: on failure the sheet
// stays up behind the error alert and another volume can be chosen.
void MobileHomeView::createMobileAccount() {
    if (!accountsController.haveEnoughSpaceForMobileHome()) {
        showError = true;
        return;
    }
    isPresented.set(false);
    // Clearing the selected account closes the second sheet, the one this sheet was opened from.
    accountsController.selectedAccount = nullptr;
    // The delayed step holds the controller weakly and does not touch the view, which may be gone
    // once the sheet has closed.
    std::weak_ptr<AccountsController> controller = accountsController.weak_from_this();
    Scheduler::main().asyncAfter(requestDelay, [controller] {
        if (auto held = controller.lock())
            held->createMobileAccountHome();
    });
}

} // namespace pane
