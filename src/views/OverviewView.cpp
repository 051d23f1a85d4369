/*
 * Lays out one account row: a picture button beside the name and, for some kinds, the role line.
 * The account's kind, its session state and the logged-in user decide what the row offers, and are
 * read anew in each render. Pressing the button just sets showAvatarPicker; an AvatarView layered
 * inside the button is bound to that flag and takes over from there.
 */
#include "views/OverviewView.h"

#include "accounts/AccountsController.h"
#include "foundation/Localized.h"
#include "ui/Elements.h"
#include "views/AvatarView.h"
#include "views/ImageButtonStyle.h"
#include "views/PictureContent.h"

namespace pane {

using namespace ui;

namespace {
constexpr double buttonSide = 32;
// Pictures of accounts that are not users are drawn 4 larger than the button's 32 frame and are
// not clipped to a circle.
constexpr double otherPictureSide = 36;
constexpr double badgeOffset = 10;
} // namespace

bool OverviewView::isOwnRow(const Account& account) {
    const auto me = AccountsController::shared().me.get();
    return me && sameAccount(me.get(), &account);
}

Element OverviewView::body() {
    const AccountRef shown = account.get();
    if (!shown)
        return ui::Group({});
    const Account::Kind kind = shown->kind();
    const bool userRow = Account::isUserKind(kind);
    // While the logged-in user is unknown isOwnRow is false, so a logged-in user's own row also
    // counts as another session, with badge and disabled state, until `me` is set.
    const bool otherSession = shown->loggedIn.get() && !isOwnRow(*shown);
    const auto picture = shown->picture.get();

    std::vector<Element> layers;
    if (userRow) {
        auto user = asUser(shown);
        Binding<bool> presented{[this] { return showAvatarPicker.get(); },
                                [this](bool value) { showAvatarPicker.set(value); }};
        // The zero frame keeps this view from taking space in the button. An existing AvatarView
        // is given the current user on later renders, so it follows the row when the row's account
        // changes.
        layers.push_back(Child<AvatarView>(
                             [user, presented] {
                                 auto editor = std::make_shared<AvatarView>(user, presented);
                                 editor->showsPicture = false; // the button draws the picture
                                 return editor;
                             },
                             [user](AvatarView& view) { view.user = user; })
                             .frame(0, 0));
        if (picture)
            layers.push_back(Image(pictureContent(*picture)).clipCircle());
    } else if (picture) {
        layers.push_back(Image(pictureContent(*picture)).frame(otherPictureSide, otherPictureSide));
    }
    Element avatar =
        Button(ZStack(std::move(layers)).contentShape("circle"), [this] { showAvatarPicker.set(true); })
            .buttonStyle(std::make_shared<ImageButtonStyle>())
            .frame(buttonSide, buttonSide)
            .disabled(!userRow)
            .identifier("picture")
            .accessibilityLabel(localizedFormat(
                "Picture of %@", "Accessibility label of a row's picture button.", shown->displayName.get()));
    if (otherSession)
        avatar.overlay(SystemImage("check-circle-filled")
                           .foregroundColor(Color::orange)
                           .offset(badgeOffset, badgeOffset)
                           .identifier("other-session-badge"));

    std::vector<Element> texts{Verbatim(shown->displayName.get())};
    // Other kinds, groups among them, show the name alone.
    if (kind == Account::Kind::standard || kind == Account::Kind::admin || kind == Account::Kind::guest)
        texts.push_back(
            Verbatim(shown->details.get()).font(Font::subheadline).foregroundColor(Color::secondary));

    // Disabling the stack covers the picture button too, so a user's picture cannot be edited from
    // such a row.
    return HStack({avatar, VStack(std::move(texts), Alignment::leading, 2)})
        .disabled(shown->pendingDeletion.get() || otherSession);
}

} // namespace pane
