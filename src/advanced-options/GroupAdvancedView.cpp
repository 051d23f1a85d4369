/*
 * Builds the form for a group's ID, name and UUID, with its controls bound to the shared
 * AccountAdvancedController, so an edit reaches the model as it is made. Cancel just clears the
 * presentation flag. OK goes through authentication to saveAfterAuthentication, which saves and
 * then clears the same flag.
 */
#include "advanced-options/GroupAdvancedView.h"

#include "advanced-options/AdvancedSheetSupport.h"
#include "foundation/Localized.h"
#include "foundation/UUID.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

GroupAdvancedView::GroupAdvancedView(Binding<bool> presented)
    : advancedController(AccountAdvancedController::shared()), isPresented(std::move(presented)) {}

Element GroupAdvancedView::body() {
    auto& c = advancedController;
    // Read once, so the form and the OK button agree on whether there is something to edit.
    const bool exists = c.recordExists.get();
    // The new-UUID button is the field's trailing accessory, always shown.
    const auto help = localized("Create a new UUID.", "Help text for creating new UUID.");
    auto uuidRow = TextField(localizedText("UUID", "Label for UUID."), bind(c.uuid))
                       .identifier("uuid")
                       .accessory(Button(SystemImage("arrow-clockwise"), [this] { makeNewUUID(); })
                                      .help(help)
                                      .accessibilityLabel(help)
                                      .identifier("new-uuid"));
    auto form = Form({Section({IntegerField(localizedText("Group ID", "Label for GID."), groupIDBinding())
                                   .identifier("group-id"),
                               TextField(localizedText("Group name", "Label for group name."),
                                         bindChecked(c.groupName))
                                   .identifier("group-name"),
                               uuidRow})})
                    .formStyleGrouped()
                    .identifier("group-advanced-options")
                    .disabled(!exists);
    return cancelAndOKToolbar(
        std::move(form), [this] { isPresented.set(false); }, [this] { authenticateAndSave(); }, exists);
}

Binding<std::optional<std::int64_t>> GroupAdvancedView::groupIDBinding() {
    auto& c = advancedController;
    return {[&c]() -> std::optional<std::int64_t> {
                // Without a record the field is empty instead of showing whatever number the model
                // holds.
                if (!c.recordExists.get())
                    return std::nullopt;
                return c.gid.get();
            },
            [&c](std::optional<std::int64_t> value) {
                // An emptied field keeps the old ID, and an unchanged number isn't written: with a
                // gid of 20, entering 20 does nothing and 21 is stored.
                if (value && *value != c.gid.peek())
                    c.gid.set(*value);
            }};
}

void GroupAdvancedView::makeNewUUID() {
    // Takes the same path as typing in the UUID field; saving still waits for OK.
    advancedController.uuid.set(UUID::random().string());
}

void GroupAdvancedView::authenticateAndSave() {
    // The callback holds a bare this, which is valid only as long as the view. alive_ is handed
    // over as a weak pointer, so a pending authentication doesn't prolong the token and the
    // callback is dropped once the view is destroyed.
    authenticateThenOnMain(environment().withCurrentWindow, alive_, [this] { saveAfterAuthentication(); });
}

void GroupAdvancedView::saveAfterAuthentication() {
    advancedController.saveInfo();
    isPresented.set(false);
}

} // namespace pane
