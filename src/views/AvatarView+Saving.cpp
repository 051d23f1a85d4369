// The coordinator's picture change and save: the chosen picture bounded to 256
// pixels a side, encoded as JPEG with the least compression, and written to the
// record of the user the view was made for.

#include <algorithm>

#include <fmt/format.h>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "platform/Images.h"
#include "shared/Authentication.h"
#include "ui/Window.h"
#include "views/AuthenticatedAction.h"
#include "views/AvatarView.h"

namespace pane {

namespace {
// The limit on prompts for one save. A pass with 2 left may ask, then one with 1 left; a pass with
// 0 left logs and gives up.
constexpr int asksBeyondTheFirstPass = 2;

std::string describe(const PlatformImage& image) {
    return fmt::format("{}×{} \"{}\"", image.size().width, image.size().height, image.name());
}

// The longer side becomes `largest` when it is longer; the aspect ratio stays.
PlatformImageRef bounded(const PlatformImageRef& image, double largest) {
    // With a limit of 256, 1024×512 has the factor 0.25 and becomes 256×128, while 200×100 comes
    // back as the same image. Pictures are never enlarged, and the early return also keeps a zero
    // size out of the division.
    const auto size = image->size();
    const double longer = std::max(size.width, size.height);
    if (longer <= largest)
        return image;
    const double factor = largest / longer;
    return images::scaled(image, {size.width * factor, size.height * factor});
}
} // namespace

// Turns the editor's new picture into JPEG data and passes it on for saving. Every failed
// conversion logs and returns before the lookup, so the record keeps its old picture.
void AvatarView::Coordinator::avatarViewController(AvatarEditor& editor, const Contact& changed) {
    // Taken here and passed along, so that messages logged later from the queued closures still
    // name this method.
    const auto where = std::source_location::current();
    // Remembered for the prompt that savePicture may show later, when the editor is no longer at
    // hand.
    window = editor.window();
    PlatformImageRef image;
    // Missing image data and data that cannot be decoded end alike: the image stays null and the
    // generic picture replaces it.
    if (changed.thumbnailImageData)
        image = images::imageFromData(*changed.thumbnailImageData);
    if (!image)
        image = AccountsController::shared().defaultUserPicture();
    // Without even the generic picture there is nothing to write.
    if (!image) {
        log(LogLevel::info, "Could not create avatar image rep from image (none).", where);
        return;
    }
    // Passed on as it came, without the size limit; it may be absent.
    const auto avatarData = changed.animatedAvatarData;
    image = bounded(image, largestSide);
    // The bitmap is made from TIFF data, so a failed TIFF conversion leaves it null and takes the
    // same exit as unreadable data.
    const auto tiff = images::tiffData(*image);
    const auto bitmap = tiff ? images::Bitmap::fromData(*tiff) : nullptr;
    if (!bitmap) {
        log(LogLevel::info, "Could not create avatar image rep from image (" + describe(*image) + ").",
            where);
        return;
    }
    auto jpeg = bitmap->jpegData(1);
    if (!jpeg) {
        log(LogLevel::info, "Could not create jpeg image from image (" + describe(*image) + ").", where);
        return;
    }
    // This name field carries the account's short name: updateEditorController put it there, and
    // the contact brings it back as the key for the lookup.
    lookUpAndSave(changed.phoneticGivenName, std::move(*jpeg), avatarData, where);
}

// The detached task only queues work: the lookup and the save both run on the main queue, in
// separate turns. Each turn locks the coordinator anew and ends quietly if it is gone.
void AvatarView::Coordinator::lookUpAndSave(const std::string& shortName, std::vector<std::uint8_t> jpeg,
                                            std::optional<std::vector<std::uint8_t>> avatarData,
                                            std::source_location where) {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    Task::detached(Priority::userInitiated,
                   [weak, shortName, jpeg = std::move(jpeg), avatarData = std::move(avatarData), where] {
                       Task::onMain([weak, shortName, jpeg, avatarData, where] {
                           const auto self = weak.lock();
                           if (!self)
                               return;
                           // The picture goes to the user the view was made for; a name that
                           // finds another record writes nothing.
                           const auto found = AccountsCache::shared().user(shortName);
                           const auto& edited = self->representable.user;
                           if (!found || !edited || !sameAccount(found.get(), edited.get())) {
                               log(LogLevel::info, "Could not find user under editing.", where);
                               return;
                           }
                           // Capturing `edited` copies the shared pointer, not the reference, so
                           // the user stays alive until the save even if the coordinator does not.
                           Task::onMain([weak, jpeg, avatarData, edited] {
                               if (const auto coordinator = weak.lock())
                                   coordinator->savePicture(jpeg, avatarData, edited);
                           });
                       });
                   });
}

void AvatarView::Coordinator::savePicture(const std::vector<std::uint8_t>& jpeg,
                                          const std::optional<std::vector<std::uint8_t>>& avatarData,
                                          const std::shared_ptr<User>& forUser) {
    savePicture(jpeg, avatarData, forUser, asksBeyondTheFirstPass);
}

// Calls itself again after each successful authentication, with one ask fewer. The record is
// fetched afresh on every pass, because a prompt may have taken a while.
void AvatarView::Coordinator::savePicture(const std::vector<std::uint8_t>& jpeg,
                                          const std::optional<std::vector<std::uint8_t>>& avatarData,
                                          const std::shared_ptr<User>& forUser, int asksLeft) {
    const auto record = forUser ? forUser->userRecord() : nullptr;
    if (!record)
        return;
    // Decided from the user written, not from the view's value.
    if (isCurrentUser(forUser.get())) {
        // The logged-in user's own record is written with the immediate setters, without a prompt
        // or a commit.
        record->setPictureImmideately(jpeg);
        record->setAvatarImmediately(avatarData);
        record->setPicturePathImmideately("");
        return;
    }
    // A successful prompt is not taken as proof that a name is cached; the next pass checks again.
    if (!Authentication::unlockUserName) {
        if (asksLeft == 0) {
            logInfo("The picture was not saved: no administrator name is cached.");
            return;
        }
        // No failure handler is given, so a cancelled prompt ends the save with nothing written.
        authenticateThen(ui::CurrentWindowAction(window), weak_from_this(),
                         [this, jpeg, avatarData, forUser, asksLeft] {
                             savePicture(jpeg, avatarData, forUser, asksLeft - 1);
                         });
        return;
    }
    // These setters belong together with commitChanges, which has to come after all three.
    record->setPicture(jpeg);
    record->setAvatar(avatarData);
    record->setPicturePath("");
    record->commitChanges();
}

} // namespace pane
