/*
 * Lets the user choose network identities and reports the choice to an IdentityPicker.
 * Presenter::present() collects the candidates with offeredBy(), builds one IdentityPickerSheet
 * and shares it between the sheet's content and its closing callback. The toggles in body() change
 * the set in picked, which holds UUID strings; on OK, pickedIdentities() turns that set back into
 * identities for the picker. The picker is held by reference, so it has to outlive the sheet.
 */
#include "platform-sheets/IdentityPickerSheet.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/MachineSections.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

IdentityPickerSheet::IdentityPickerSheet(IdentityPicker& picker, std::vector<NetworkIdentity> offered)
    : picker_(picker), offered_(std::move(offered)) {}

std::vector<NetworkIdentity>
IdentityPickerSheet::offeredBy(const IdentityPicker::Configuration& configuration) {
    std::vector<NetworkIdentity> out;
    const auto machine = AccountAdministration::machine();
    const auto directory = machine ? machine->section<NetworkDirectorySection>() : std::nullopt;
    // No machine, no directory section, a disconnected directory or a configuration without
    // network identities all give an empty list, which body() shows as a single line of text.
    if (!directory || !directory->connected || !configuration.showsNetworkIdentities)
        return out;
    const auto add = [&](const std::vector<NetworkDirectorySection::Identity>& entries,
                         NetworkIdentity::Kind kind) {
        // An entry whose GUID does not parse is left out, since the selection is keyed by UUID.
        for (const auto& entry : entries)
            if (const auto uuid = UUID::parse(entry.guid))
                out.push_back({kind, *uuid, entry.fullName, entry.name});
    };
    // Users are added before groups, and this order carries through to the rows and to the picked
    // result.
    if (configuration.showsUsers)
        add(directory->users, NetworkIdentity::Kind::user);
    if (configuration.showsGroups)
        add(directory->groups, NetworkIdentity::Kind::group);
    return out;
}

void IdentityPickerSheet::toggle(const std::string& id) {
    auto now = picked.peek();
    // erase() returns 0 when the id was not picked, and only then is it added. With single
    // selection and A picked, toggling B gives {B}; toggling B again gives the empty set, so
    // nothing picked is a possible state.
    if (!now.erase(id)) {
        if (!picker_.configuration.allowsMultipleSelection)
            now.clear();
        now.insert(id);
    }
    picked.set(std::move(now));
}

std::vector<PickedIdentity> IdentityPickerSheet::pickedIdentities() const {
    std::vector<PickedIdentity> out;
    // Walking the offered list rather than the set keeps the offered order; the set itself is
    // sorted by UUID text.
    for (const auto& identity : offered_)
        if (picked.peek().contains(identity.uuid.string()))
            out.push_back({identity.kind == NetworkIdentity::Kind::user ? PickedIdentity::Kind::user
                                                                        : PickedIdentity::Kind::group,
                           true, identity.fullName, identity.uuid});
    return out;
}

Element IdentityPickerSheet::body() {
    std::vector<Element> rows;
    for (const auto& identity : offered_) {
        const auto id = identity.uuid.string();
        rows.push_back(Toggle(Verbatim(identity.fullName),
                              Binding<bool>([this, id] { return picked.get().contains(id); },
                                            [this, id](bool) { toggle(id); }))
                           .identifier("identity-" + identity.posixName.value_or(id))
                           .id(id));
    }
    if (rows.empty())
        rows.push_back(
            Verbatim("No identities found.").foregroundColor(Color::secondary).id("no-identities"));
    const auto control = control_;
    Element cancel = Button(Verbatim("Cancel"), [control] {
                         control.cancel();
                     }).keyboardShortcut(KeyboardShortcut::cancelAction());
    Element ok = Button(Verbatim("OK"), [control] {
                     control.confirm();
                 }).keyboardShortcut(KeyboardShortcut::defaultAction());
    return Form({Section(std::move(rows), Verbatim("Choose network users"))})
        .formStyleGrouped()
        .identifier("identity-picker")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction, cancel),
                  ToolbarItem(ToolbarPlacement::confirmationAction, ok)});
}

IdentityPickerSheet::Presenter::Presenter() {
    install(this);
}

IdentityPickerSheet::Presenter::~Presenter() {
    // A presenter installed later stays in place when this one goes.
    if (current() == this)
        install(nullptr);
}

void IdentityPickerSheet::Presenter::present(IdentityPicker& picker, int windowNumber,
                                             std::function<void(int)> done) {
    const auto window = Window::withNumber(windowNumber);
    if (!window) {
        // With no window the picker is answered as cancelled, directly from within this call.
        done(IdentityPicker::cancel);
        return;
    }
    auto sheet = std::make_shared<IdentityPickerSheet>(picker, offeredBy(picker.configuration));
    window->presentSheet(
        [sheet](SheetControl control) {
            // body() copies the control into its buttons, so it has to be set before the view is
            // embedded.
            sheet->setControl(control);
            return Embed(sheet);
        },
        [sheet, &picker, done = std::move(done)](bool confirmed) {
            // The identities are stored before done() runs, so the callback finds them in the
            // picker. On cancel the picker's identities are left as they were.
            if (confirmed)
                picker.setIdentities(sheet->pickedIdentities());
            done(confirmed ? IdentityPicker::ok : IdentityPicker::cancel);
        });
}

} // namespace pane
