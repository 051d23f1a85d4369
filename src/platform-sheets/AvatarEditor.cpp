/*
 * Draws a contact's picture as a button and leaves it to a weakly held delegate to decide what a
 * click does. The delegate either allows the picker, which then opens over the editor's window, or
 * is simply told of the click. The picker's result returns through `pickerEnded`, which reports
 * any change first and the end of editing last.
 */
#include "platform-sheets/AvatarEditor.h"

#include "foundation/Log.h"
#include "platform-sheets/AvatarPickerSheet.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

void AvatarEditor::setContact(Contact contact) {
    contact_.set(std::move(contact));
}

std::shared_ptr<ui::Window> AvatarEditor::window() const {
    std::shared_ptr<ui::Window> shown;
    // The callback writes to a local by reference, so it has to run before this call returns; if
    // it is not called, the result stays null.
    environment().withCurrentWindow(
        [&shown](std::shared_ptr<ui::Window> window) { shown = std::move(window); });
    return shown;
}

Element AvatarEditor::body() {
    const auto& shown = contact_.get();
    Element picture;
    // Image data that is present but empty counts as no image and gets the symbol.
    if (shown.imageData && !shown.imageData->empty()) {
        ImageContent content;
        content.name = "contact-picture";
        content.data = std::make_shared<const ContactBytes>(*shown.imageData);
        picture = Image(std::move(content)).clipCircle();
    } else {
        picture = SystemImage("person-circle")
                      .symbolRendering(SymbolRendering::hierarchical, {Color::tertiaryLabel});
    }
    picture.identifier("avatar-picture");
    const bool editable = behavior_.get() == editableBehavior;
    // The button holds the editor weakly, so a click that arrives after the editor has gone does
    // nothing. This needs an editor owned by a `shared_ptr`; otherwise the weak pointer is empty.
    std::weak_ptr<AvatarEditor> weak = weak_from_this();
    return Button(std::move(picture),
                  [weak] {
                      if (auto editor = weak.lock())
                          editor->clickOverlay();
                  })
        .disabled(!editable)
        .contentShape("circle")
        .identifier("avatar-overlay")
        .accessibilityLabel(shown.givenName.empty() ? std::string("Edit picture")
                                                    : "Edit picture of " + shown.givenName);
}

void AvatarEditor::clickOverlay() {
    // The locked pointer keeps the delegate alive across the question and the follow-up call.
    const auto answerer = delegate();
    if (!answerer)
        return;
    if (answerer->avatarViewControllerCanPresentAvatarPicker(*this))
        presentAvatarPicker();
    else
        answerer->avatarViewControllerDidClickAvatarOverlay(*this);
}

void AvatarEditor::presentAvatarPicker() {
    const auto shown = window();
    if (!shown) {
        logInfo("The picture picker has no window to open over.");
        return;
    }
    std::weak_ptr<AvatarEditor> weak = weak_from_this();
    presentAvatarPickerSheet(*shown, [weak](std::optional<ContactBytes> chosen) {
        if (auto editor = weak.lock())
            editor->pickerEnded(chosen);
    });
}

void AvatarEditor::pickerEnded(const std::optional<ContactBytes>& chosen) {
    if (chosen) {
        // Only a copy is changed. The editor goes on showing its own contact until `setContact` is
        // called.
        Contact changed = contact_.peek();
        changed.thumbnailImageData = *chosen;
        changed.animatedAvatarData = std::nullopt;
        if (auto answerer = delegate())
            answerer->avatarViewController(*this, changed);
    }
    // Locked anew, because the delegate may have been released during the call above.
    if (auto answerer = delegate())
        answerer->avatarViewControllerDidFinishEditing(*this, !chosen);
}

} // namespace pane
