#include "views/AvatarView.h"

#include "accounts/AccountsController.h"
#include "platform/Images.h"
#include "platform/SystemImages.h"
#include "ui/Elements.h"
#include "views/AuthenticatedAction.h"

namespace pane {

using namespace ui;

namespace {
constexpr int behaviorShowOnly = 0;

// The contact's picture: the record's bytes, else its picture file (checked as
// untrusted input) redrawn, else the symbol; none when none of them gives bytes.
std::optional<ContactBytes> contactImageData(const UserRecord& record) {
    if (auto data = record.picture(); data && !data->empty())
        return data;
    if (const auto path = record.picturePath()) {
        const auto bytes = images::readPictureFile(*path);
        const auto image = bytes ? images::imageFromData(*bytes) : nullptr;
        if (auto tiff = image ? images::tiffData(*image) : std::nullopt; tiff && !tiff->empty())
            return tiff;
    }
    if (const auto symbol = system_images::symbol("person-circle", "tertiaryLabelColor", {256, 256}))
        return images::tiffData(*symbol);
    return std::nullopt;
}
} // namespace

AvatarView::AvatarView(std::shared_ptr<User> shownUser, ui::Binding<bool> isPresented)
    : user(std::move(shownUser)), presented(std::move(isPresented)) {
    editor_ = makeEditorController();
    coordinator_ = makeCoordinator();
}

std::shared_ptr<AvatarEditor> AvatarView::makeEditorController() {
    auto editor = std::make_shared<AvatarEditor>();
    editor->setDirectEditing(true);
    return editor;
}

std::shared_ptr<AvatarView::Coordinator> AvatarView::makeCoordinator() const {
    return std::make_shared<Coordinator>(Value{user, presented});
}

Element AvatarView::body() {
    // The record's picture is not observed; the model's is renewed when the
    // platform posts the picture change, and the editor follows it.
    if (user)
        (void)user->picture.get();
    updateEditorController(*editor_);
    Element hosted = Embed(editor_);
    if (!showsPicture)
        hosted.hidden();
    return hosted.identifier("avatar-editor");
}

bool AvatarView::isCurrentUser(const User* shown) {
    const auto me = AccountsController::shared().me.peek();
    const auto mine = me ? me->userRecord() : nullptr;
    const auto theirs = shown ? shown->userRecord() : nullptr;
    return mine && theirs && mine->userID() == theirs->userID();
}

void AvatarView::presentAvatarPickerSoon(const std::shared_ptr<AvatarEditor>& editor) {
    Scheduler::main().async([weak = std::weak_ptr<AvatarEditor>(editor)] {
        if (auto shown = weak.lock())
            shown->presentAvatarPicker();
    });
}

void AvatarView::updateEditorController(AvatarEditor& editor) {
    const auto record = user ? user->userRecord() : nullptr;
    if (!record)
        return;
    editor.setDelegate(coordinator_);
    Contact contact;
    contact.imageData = contactImageData(*record);
    contact.givenName = record->fullName();
    contact.phoneticGivenName = record->name().value_or("");
    editor.setContact(std::move(contact));
    editor.setBehavior(record->userCanChangePicture() ? AvatarEditor::editableBehavior : behaviorShowOnly);
    // Only the change to true asks: a render while the picker is up asks nothing more.
    const bool now = presented.get();
    const bool turnedOn = now && !wasPresented_;
    wasPresented_ = now;
    if (turnedOn)
        openPickerWhenAsked(editor_);
}

void AvatarView::openPickerWhenAsked(const std::shared_ptr<AvatarEditor>& editor) {
    if (isCurrentUser()) {
        presentAvatarPickerSoon(editor);
        return;
    }
    auto binding = presented;
    authenticateThen(
        environment().withCurrentWindow, weak_from_this(), [editor] { presentAvatarPickerSoon(editor); },
        [binding](AuthResult) { binding.set(false); });
}

// The coordinator.

bool AvatarView::Coordinator::avatarViewControllerCanPresentAvatarPicker(AvatarEditor&) {
    return false;
}

void AvatarView::Coordinator::avatarViewControllerDidFinishEditing(AvatarEditor&, bool) {
    representable.presented.set(false);
}

void AvatarView::Coordinator::avatarViewControllerDidClickAvatarOverlay(AvatarEditor& editor) {
    const auto selected = AccountsController::shared().selectedAccount.peek();
    if (!selected || !Account::isUserKind(selected->kind()))
        return;
    if (isCurrentUser(representable.user.get())) {
        editor.presentAvatarPicker();
        return;
    }
    // Before the first picture change the coordinator has no window: the prompt
    // goes over the editor's, where it was clicked, not behind the sheet.
    std::weak_ptr<ui::Window> sheetWindow = window.expired() ? editor.window() : window.lock();
    std::weak_ptr<AvatarEditor> weakEditor = editor.weak_from_this();
    authenticateThen(CurrentWindowAction(sheetWindow), weak_from_this(), [weakEditor] {
        if (auto shown = weakEditor.lock())
            shown->presentAvatarPicker();
    });
}
} // namespace pane
