// The account row header: picture button, badge, disabled rules, name and subtitle.

#include <functional>

#include "views/OverviewView.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// Finds an account's header through the drawn tree: section, row, header view, then the stack
// inside it. The helpers search again on every call, so they follow the view as it is redrawn.
class RowHeader : public ViewFixture {
protected:
    // The row's header view, in its section's row keyed by the account.
    Found headerView(const AccountRef& account) const {
        // Groups and users are in separate sections. An account without an id is looked up in the
        // row "guest".
        const bool group = account->kind() == Account::Kind::group;
        return ui->pane()
            .withinId(group ? "groups" : "users")
            .withinId(account->id.peek().value_or("guest"))
            .byId("header");
    }
    // The header's outermost stack: the view's body.
    NodeRef header(const AccountRef& account) const {
        const auto& body = headerView(account).node().children;
        // Null when the view drew nothing. Callers have to check this before building a Scope from
        // it.
        return body.empty() ? nullptr : body.front();
    }
    std::shared_ptr<OverviewView> overview(const AccountRef& account) const {
        // Gives the view object behind the node, for reading its state. The cast yields null if
        // the node belongs to another kind of view.
        return std::dynamic_pointer_cast<OverviewView>(headerView(account).node().view);
    }
    static PlatformImageRef picture() {
        // These few bytes are enough, because the tests look at how the image is clipped and
        // framed and not at its content.
        return PlatformImage::fromData({0x89, 'P', 'N', 'G', 0x0D, 0x0A}, "picture");
    }
};

// prepare changes the loaded model and returns the account to examine; the rest is what must be
// drawn. The header and its button have separate flags because a guest or a group has an enabled
// header with a disabled picture button.
struct HeaderCase {
    std::string what;
    std::function<AccountRef(AccountsController&)> prepare;
    bool badge;
    bool headerEnabled;
    bool buttonEnabled;
    std::string pictureFrame; // "" none, "circle" clipped without a frame, else the frame
    bool subtitle;
};
} // namespace

TEST_F(RowHeader, CasesOfTheHeader) {
    show();
    // The list order matters: users[0] is the own account, users[1] and users[2] are others, and
    // the last user is the guest.
    const std::vector<HeaderCase> cases{
        {"own row, logged in",
         [](AccountsController& c) {
             c.users.peek()[0]->loggedIn.set(true);
             return c.users.peek()[0];
         },
         false, true, true, "circle", true},
        {"another logged-in user",
         [](AccountsController& c) {
             // The login flag alone is not decisive. On the own row it changes nothing, while on
             // another user's row it adds the badge and disables the header.
             c.users.peek()[1]->loggedIn.set(true);
             return c.users.peek()[1];
         },
         true, false, false, "circle", true},
        {"pending deletion",
         [](AccountsController& c) {
             c.users.peek()[2]->pendingDeletion.set(true);
             return c.users.peek()[2];
         },
         false, false, false, "circle", true},
        {"pending deletion and logged in elsewhere",
         [](AccountsController& c) {
             // Pending deletion alone disables the row without a badge; the login adds the badge
             // on top of that.
             c.users.peek()[2]->pendingDeletion.set(true);
             c.users.peek()[2]->loggedIn.set(true);
             return c.users.peek()[2];
         },
         true, false, false, "circle", true},
        {"guest", [](AccountsController& c) { return c.users.peek().back(); }, false, true, false, "36×36",
         true},
        {"group", [](AccountsController& c) { return c.groups.peek()[0]; }, false, true, false, "36×36",
         false},
        {"user without a picture",
         [](AccountsController& c) {
             // Removes the picture that the loop has just given to every user. The button stays
             // enabled, so a picture can still be chosen.
             c.users.peek()[1]->setPlatformImage(nullptr);
             return c.users.peek()[1];
         },
         false, true, true, "", true},
        {"group without a picture",
         [](AccountsController& c) {
             c.groups.peek()[0]->setPlatformImage(nullptr);
             return c.groups.peek()[0];
         },
         false, true, false, "", false},
        {"logged in before the own account is known",
         [](AccountsController& c) {
             // The same account and flag as in the first case, but with nobody known as "me" the
             // login counts as another session: the badge appears and the header is disabled.
             auto own = c.users.peek()[0];
             own->loggedIn.set(true);
             c.me.set(nullptr);
             return own;
         },
         true, false, false, "circle", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Every case starts from the loaded lists with pictures and no sessions.
        TearDown();
        // Reloading gives new account objects, so prepare must run after this and take its account
        // from the current controller.
        SetUp();
        show();
        for (const auto& user : controller().users.peek())
            user->setPlatformImage(picture());
        for (const auto& group : controller().groups.peek())
            group->setPlatformImage(picture());
        const AccountRef account = test.prepare(controller());
        ui->settle();

        const auto stack = header(account);
        ASSERT_TRUE(stack) << ui->outline();
        EXPECT_EQ(stack->role, Role::hstack);
        EXPECT_EQ(stack->enabled, test.headerEnabled);
        // Limits the search to this header, as the other rows have a "picture" button too.
        const Scope inside({stack});
        const auto button = inside.identified("picture");
        EXPECT_EQ(button.layout("frame"), "32×32");
        EXPECT_EQ(button.enabled(), test.buttonEnabled);

        const auto badge = Scope({button.ref()}).findIfAny(Role::image, "other-session-badge");
        // Has to stop the case on a mismatch, since the checks below follow the badge that was
        // found.
        ASSERT_EQ(badge.has_value(), test.badge);
        if (badge) {
            EXPECT_EQ(badge->node().symbol, "check-circle-filled");
            EXPECT_EQ(badge->color(), Color::orange);
            EXPECT_EQ(badge->layout("offset"), "10,10");
        }

        std::optional<Found> image;
        // The badge and the ring are images as well, but they carry a symbol name; the one without
        // a symbol is the account's picture.
        for (const auto& found : Scope({button.ref()}).all(Role::image))
            if (found.node().symbol.empty())
                image = found;
        if (test.pictureFrame.empty()) {
            EXPECT_FALSE(image);
        } else if (test.pictureFrame == "circle") {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->layout("clip"), "circle");
            // An empty string means that the layout was not applied. User pictures are clipped to
            // a circle and have no frame of their own, while the guest's and the group's are
            // framed at 36×36 and not clipped.
            EXPECT_EQ(image->layout("frame"), "");
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->layout("frame"), test.pictureFrame);
            EXPECT_EQ(image->layout("clip"), "");
        }
        // A user row hosts the picture editor, drawn at no size.
        const bool userRow =
            account->kind() == Account::Kind::standard || account->kind() == Account::Kind::admin;
        // The editor has no visible size, so it is recognised by its 0×0 frame. It must be present
        // for standard and admin accounts, even on a disabled row, and absent for guests and
        // groups.
        bool editor = false;
        for (const auto& found : Scope({button.ref()}).all(Role::view))
            if (found.layout("frame") == "0×0")
                editor = true;
        EXPECT_EQ(editor, userRow);

        // A ring is drawn only on an enabled button.
        EXPECT_EQ(Scope({button.ref()}).findIfAny(Role::image, "ring").has_value(), test.buttonEnabled);

        const auto texts = inside.all(Role::text);
        // The name always comes first and the subtitle second; a group has only the name. Stopping
        // here on a wrong count protects the reads by index below.
        ASSERT_EQ(texts.size(), test.subtitle ? 2u : 1u);
        EXPECT_EQ(texts[0].node().text, account->displayName.peek());
        // A name is the user's own text and must be shown as it is, not looked up as a
        // translatable string.
        EXPECT_FALSE(texts[0].node().localizedText);
        if (test.subtitle) {
            EXPECT_EQ(texts[1].node().text, account->details.peek());
            EXPECT_EQ(texts[1].font(), Font::subheadline);
            EXPECT_EQ(texts[1].color(), Color::secondary);
        }

        // The picture button edits only where it is enabled.
        ui->tap(button);
        // For the guest the header is enabled but the button is not, so the tap must leave the
        // picker closed.
        EXPECT_EQ(overview(account)->showAvatarPicker.peek(), test.buttonEnabled && test.headerEnabled);
    }
}

TEST_F(RowHeader, TheRingFollowsHoverAndPress) {
    show();
    const auto adam = controller().users.peek()[1];
    // These are functions and not stored results, so each step reads the header as it is drawn
    // after the last event. The label is reached by a fixed path below the button, which has to be
    // adjusted if the button's inner structure changes.
    auto button = [&] { return Scope({header(adam)}).identified("picture"); };
    auto ring = [&] { return Scope({header(adam)}).identified("ring").color(); };
    // The styled label takes the pointer.
    auto label = [&] { return Found(host->find(button().path() + "/l0/b")); };
    EXPECT_EQ(ring(), Color::clear);
    ui->hover(label(), true);
    EXPECT_EQ(ring(), Color::tertiaryLabel);
    // The pointer is still over the label here, so this shows that the pressed colour takes
    // precedence over the hover colour.
    ui->holdDown(button());
    EXPECT_EQ(ring(), Color::secondaryLabel);
    ui->letGo(button());
    // Both the press and the hover have to end before the ring is clear again.
    ui->hover(label(), false);
    EXPECT_EQ(ring(), Color::clear);
}
