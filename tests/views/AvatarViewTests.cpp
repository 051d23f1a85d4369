// The picture editor: the update step, the overlay, the picture change's
// pipeline and the saves to the records.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/AccountsCache.h"
#include "platform/Images.h"
#include "platform/RecordCalls.h"
#include "support/FakePrompt.h"
#include "views/AvatarView.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

// Exercises the picture editor in two ways: directly, through an AvatarView and its coordinator,
// and through taps on the rows of the shown pane. Test pictures are drawn as a square and scaled
// to the wanted size, then handed over as a contact's thumbnail. The results are read from the
// machine's records and the recorded setter calls rather than from the view. Saves finish on the
// scheduler, so it has to run before a record is checked. Prompts are scripted only once a test
// calls prompts(), and from then on each request is counted.
images::Bytes png(int width, int height) {
    const auto square = images::imageFromData(images::drawnPicture(0x995533, std::max(width, height)));
    return images::tiffData(*images::scaled(square, {double(width), double(height)}))
        .value_or(images::Bytes{});
}

// zoe is the user whose own picture is edited, and her password also answers the administrator
// prompts; adam and bea are the other users, whose pictures need such a prompt.
class PictureEditor : public ViewFixture {
public:
    // Recording starts once the pane is up, so the list begins with what the test does.
    void SetUp() override {
        ViewFixture::SetUp();
        show();
        record_calls::setRecording(true);
    }
    void TearDown() override {
        record_calls::setRecording(false);
        // The scripted prompt goes before the base fixture is taken down, the reverse of the order
        // in which they came.
        scripted.reset();
        ViewFixture::TearDown();
    }
    std::shared_ptr<User> user(const std::string& name) { return AccountsCache::shared().user(name); }
    void settle() { scheduler.runUntilIdle(); }
    // A view of the user's picture with a flag of the test's own.
    std::shared_ptr<AvatarView> editorFor(const std::string& name) {
        // The binding reads and writes the fixture's `presented`, so editors made in one test
        // share a single flag.
        auto made = std::make_shared<AvatarView>(
            user(name), Binding<bool>([this] { return presented; }, [this](bool on) { presented = on; }));
        // No host renders this view, so its body is run by hand; the tests use editor() and
        // coordinator() straight after.
        made->body();
        return made;
    }
    // Answers prompts from here on as the test says.
    ScriptedPrompt& prompts() {
        // Created on first use and then kept, so later calls reach the same requests and script.
        if (!scripted)
            scripted = std::make_unique<ScriptedPrompt>();
        return *scripted;
    }
    // Plays the editor's report of a new picture. The short name travels in phoneticGivenName,
    // which is how the coordinator learns whose picture it is; a missing thumbnail means a contact
    // without a picture.
    void change(AvatarView& editor, std::optional<images::Bytes> thumbnail, const std::string& shortName) {
        Contact contact;
        contact.thumbnailImageData = std::move(thumbnail);
        contact.phoneticGivenName = shortName;
        editor.coordinator()->avatarViewController(*editor.editor(), contact);
        scheduler.runUntilIdle();
    }
    images::Bytes storedPicture(const std::string& name) { return machine->userByName(name)->pictureData; }
    Found rowPicture(const std::string& name) {
        return ui->pane().withinId("users").withinId(*user(name)->id.peek()).identified("picture");
    }
    // Searches depth first and stops at the first match. An empty node counts as not holding it,
    // so the front layer can be passed in unchecked.
    static bool holds(const NodeRef& node, const std::string& identifier) {
        if (!node)
            return false;
        if (node->identifier == identifier)
            return true;
        return std::any_of(node->children.begin(), node->children.end(),
                           [&](const NodeRef& child) { return holds(child, identifier); });
    }
    // Counts layers and not nodes: a second picker shows up as a second layer, which a look at the
    // front one alone would miss.
    std::size_t pickersShown() const {
        const auto& layers = host->layers();
        return static_cast<std::size_t>(std::count_if(layers.begin(), layers.end(), [](const NodeRef& layer) {
            return holds(layer, "avatar-picker");
        }));
    }
    bool pickerShown() const { return holds(host->frontmost(), "avatar-picker"); }
    // Each case starts without pictures, cached credentials or prompts.
    void resetForCase() {
        for (const auto* name : {"zoe", "adam", "bea"}) {
            // This is a copy of the record, so the change takes effect only through updateUser.
            auto data = *machine->userByName(name);
            data.pictureData.clear();
            machine->updateUser(data);
        }
        // Both the cached unlock name and the held authorization must go, or a case could save on
        // the credentials of the one before it.
        Authentication::resetUnlockInfo();
        AuthenticationConfiguration::shared().hold(nullptr);
        // Clearing the requests lets each case count its prompts from zero; clearing the script
        // drops answers the previous case left unused.
        prompts().requests.clear();
        prompts().script.clear();
        scheduler.runUntilIdle();
    }

    bool presented = false;
    std::unique_ptr<ScriptedPrompt> scripted;
};

} // namespace

TEST_F(PictureEditor, ThePictureIsBoundedAndSavedAsJpeg) {
    struct Case {
        std::string what;
        std::optional<images::Bytes> thumbnail;
        std::optional<images::PixelSize> stored; // none: nothing written
    };
    auto cut = png(10, 10);
    cut.resize(40); // a PNG header and nothing that decodes
    // Pictures are fitted into 256 by 256 with their proportions kept: 1024x512 is divided by 4
    // and gives 256x128. 200x100 already fits and is not enlarged.
    const std::vector<Case> cases{
        {"wide picture", png(1024, 512), images::PixelSize{256, 128}},
        {"small picture", png(200, 100), images::PixelSize{200, 100}},
        {"no thumbnail: the generic picture", std::nullopt, images::PixelSize{64, 64}},
        {"not an image", cut, std::nullopt},
    };
    for (const auto& c : cases) {
        // The stored picture is emptied before each case. Otherwise the last one, which must write
        // nothing, would find the picture of the case before it.
        auto data = *machine->userByName("zoe");
        data.pictureData.clear();
        machine->updateUser(data);
        log.clear();
        auto avatar = editorFor("zoe");
        change(*avatar, c.thumbnail, "zoe");
        const auto stored = storedPicture("zoe");
        if (!c.stored) {
            EXPECT_TRUE(stored.empty()) << c.what;
            EXPECT_TRUE(log.contains(LogLevel::info, "Could not create avatar image rep from image ("))
                << c.what;
            continue;
        }
        // The length is asserted first because the next lines index into the bytes; 0xFF 0xD8 is
        // how a JPEG begins.
        ASSERT_GE(stored.size(), 3u) << c.what;
        EXPECT_EQ(stored[0], 0xFF) << c.what;
        EXPECT_EQ(stored[1], 0xD8) << c.what;
        EXPECT_EQ(images::headerSize(stored), c.stored) << c.what;
    }
}

TEST_F(PictureEditor, SavesWriteWithTheSettersTheUserCalls) {
    struct Case {
        std::string what;
        std::string user;
        std::function<void(PictureEditor&)> prepare;
        std::vector<std::string> calls;
        std::size_t prompts;
        bool written;
    };
    // The own record is written by the immediate setters alone, with no commit. The avatar is nil
    // because the test passes no avatar.
    const std::vector<std::string> immediate{"setPictureImmideately(3 bytes)", "setAvatarImmediately(nil)",
                                             "setPicturePathImmideately()"};
    // Another user's record takes the ordinary setters, and commitChanges has to come last to
    // write what they set.
    const std::vector<std::string> ordinary{"setPicture(3 bytes)", "setAvatar(nil)", "setPicturePath()",
                                            "commitChanges"};
    const std::vector<Case> cases{
        {"own picture", "zoe", [](PictureEditor&) {}, immediate, 0, true},
        {"another user, a cached administrator", "adam",
         [](PictureEditor& t) {
             // Fills the cache by a real authentication and then forgets its request, so the
             // expected 0 prompts concern the save alone.
             t.prompts().answerWith("zoe", MachineBuilder::passwordFor("zoe"));
             Authentication::perform({Authentication::Options::allowBiometrics}, nullptr, nullptr,
                                     [](AuthResult) {});
             t.settle();
             t.prompts().requests.clear();
         },
         ordinary, 0, true},
        {"another user, no cached administrator", "bea",
         [](PictureEditor& t) { t.prompts().answerWith("zoe", MachineBuilder::passwordFor("zoe")); },
         ordinary, 1, true},
        {"another user, the prompt cancelled",
         "bea",
         [](PictureEditor& t) { t.prompts().cancel(); },
         {},
         1,
         false},
    };
    // Three bytes are enough since savePicture stores what it is given without decoding it; they
    // are also the "3 bytes" in the expected calls.
    const images::Bytes jpeg{0xFF, 0xD8, 0xFF};
    for (const auto& c : cases) {
        // The reset comes before prepare, which may script an answer or cache an administrator
        // that a later reset would wipe out.
        resetForCase();
        c.prepare(*this);
        auto avatar = editorFor(c.user);
        // Taking the calls here empties the list, so only those of the save are compared below.
        record_calls::take();
        avatar->coordinator()->savePicture(jpeg, std::nullopt, user(c.user));
        scheduler.runUntilIdle();
        EXPECT_EQ(record_calls::take(), c.calls) << c.what;
        EXPECT_EQ(prompts().requests.size(), c.prompts) << c.what;
        // After a cancelled prompt the record still holds the empty picture from the reset, so the
        // comparison is false.
        EXPECT_EQ(storedPicture(c.user) == jpeg, c.written) << c.what;
    }
}

TEST_F(PictureEditor, ASecondPassAsksOnceMoreAtMost) {
    // Installed without a script, so each prompt stays open until the loop answers it.
    prompts();
    auto avatar = editorFor("adam");
    avatar->coordinator()->savePicture({0xFF, 0xD8, 0xFF}, std::nullopt, user("adam"));
    // Each authentication succeeds, yet leaves no administrator's name behind.
    for (int step = 0; step < 1000; ++step) {
        if (prompts().open) {
            // The slot is emptied before the answer is given, so the second prompt's callback is
            // not lost.
            auto answer = std::move(prompts().open);
            prompts().open = nullptr;
            PromptAnswer accepted;
            accepted.cancelled = false;
            accepted.userName = "zoe";
            accepted.password = Secret(MachineBuilder::passwordFor("zoe"));
            answer(std::move(accepted));
        }
        // Cleared at every step, before the next piece of work can see the name. The save
        // therefore finds no administrator on its second pass either.
        Authentication::unlockUserName.reset();
        // Done only when the queue is empty and no prompt waits; an open prompt with an empty
        // queue still needs its answer from the next round.
        if (!scheduler.runNext() && !prompts().open)
            break;
    }
    // One request for the first pass and one for the repeat; after that the save gives up without
    // writing.
    EXPECT_EQ(prompts().requests.size(), 2u);
    EXPECT_TRUE(storedPicture("adam").empty());
}

TEST_F(PictureEditor, AContactNamingAnotherUserWritesNothing) {
    auto avatar = editorFor("adam");
    // The editor belongs to adam but the contact says bea. Neither record may change: not the one
    // being edited, nor the one named.
    change(*avatar, png(64, 64), "bea");
    EXPECT_TRUE(storedPicture("adam").empty());
    EXPECT_TRUE(storedPicture("bea").empty());
    EXPECT_TRUE(log.contains(LogLevel::info, "Could not find user under editing."));
    change(*avatar, png(64, 64), "nobody");
    EXPECT_TRUE(storedPicture("adam").empty());
}

TEST_F(PictureEditor, TheOwnRowOpensThePickerWithoutAPromptAndOnlyOnce) {
    ui->tap(rowPicture("zoe"));
    ASSERT_TRUE(pickerShown()) << ui->outline();
    // The rows render again while the picker is up: no second picker.
    controller().users.peek()[1]->details.set("Changed");
    ui->settle();
    EXPECT_EQ(pickersShown(), 1u);
    ui->tap("Cancel");
    EXPECT_FALSE(ui->sheetShown());
    // Asked again, it opens again.
    ui->tap(rowPicture("zoe"));
    EXPECT_TRUE(pickerShown());
}

TEST_F(PictureEditor, AnotherRowAsksOnceAndACancelOpensNothing) {
    // With no answer scripted the prompt stays open, which keeps the request pending during the
    // render below.
    prompts();
    ui->tap(rowPicture("adam"));
    EXPECT_EQ(prompts().requests.size(), 1u);
    controller().users.peek()[2]->details.set("Changed");
    ui->settle();
    EXPECT_EQ(prompts().requests.size(), 1u) << "a render while presented asks nothing more";
    auto answer = std::move(prompts().open);
    // A default answer is a cancelled one; the accepting answers in these tests have to set
    // `cancelled` to false.
    answer(PromptAnswer{});
    ui->settle();
    EXPECT_FALSE(ui->sheetShown());
    // The flag went back to false: asking again asks again.
    prompts().answerWith("zoe", MachineBuilder::passwordFor("zoe"));
    ui->tap(rowPicture("adam"));
    // The count runs on from the first request, so 2 means one new prompt for the second tap.
    EXPECT_EQ(prompts().requests.size(), 2u);
    EXPECT_TRUE(pickerShown());
}

TEST_F(PictureEditor, ChoosingALibraryPictureSavesTheOwnPicture) {
    ui->tap(rowPicture("zoe"));
    ASSERT_TRUE(pickerShown());
    // Done stays disabled until a picture has been chosen.
    EXPECT_FALSE(ui->sheet().button("Done").enabled());
    ui->tap(ui->sheet().identified("library-Sky"));
    EXPECT_TRUE(ui->sheet().identified("picture-preview").ref());
    ui->tap("Done");
    // The scheduler finishes the save first, then the pane renders what came of it.
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_FALSE(ui->sheetShown());
    const auto stored = storedPicture("zoe");
    // The library picture is square, so it fills the bound on both sides.
    EXPECT_EQ(images::headerSize(stored), (images::PixelSize{256, 256}));
    EXPECT_EQ(stored[0], 0xFF);
}

TEST_F(PictureEditor, TheEditorShowsTheRecordsPictureOrTheSymbol) {
    auto avatar = editorFor("adam");
    EXPECT_FALSE(avatar->editor()->contact().imageData);
    EXPECT_EQ(avatar->editor()->contact().phoneticGivenName, "adam");
    EXPECT_EQ(avatar->editor()->behavior(), AvatarEditor::editableBehavior);
    // Clicking adam's picture must not open the picker directly, since his record needs an
    // administrator first.
    EXPECT_FALSE(avatar->coordinator()->avatarViewControllerCanPresentAvatarPicker(*avatar->editor()));
    // A picture file of the record, checked and redrawn; one outside the root is not read.
    {
        std::filesystem::create_directories(*machine->resolve("/Users/adam"));
        const auto bytes = png(30, 30);
        std::ofstream out(*machine->resolve("/Users/adam/pic.png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto data = *machine->userByName("adam");
    data.picture = "/Users/adam/pic.png";
    // The flag decides only whether the picture can be edited: the behavior drops to 0 while the
    // picture is still shown.
    data.canChangePicture = false;
    machine->updateUser(data);
    // The same view's body runs again, so this checks that an existing editor is updated and not
    // just filled when it is made.
    avatar->body();
    ASSERT_TRUE(avatar->editor()->contact().imageData);
    EXPECT_EQ(images::headerSize(*avatar->editor()->contact().imageData), (images::PixelSize{30, 30}));
    EXPECT_EQ(avatar->editor()->behavior(), 0);
    // The path climbs above the machine's root. The editor must also let go of the 30x30 picture
    // it showed before, not keep it.
    data.picture = "/../pic.png";
    machine->updateUser(data);
    avatar->body();
    EXPECT_FALSE(avatar->editor()->contact().imageData);
}

TEST_F(PictureEditor, TheOverlayActsOnlyInAUsersDetailSheet) {
    auto avatar = editorFor("zoe");
    // No account is selected yet, so the click has no detail sheet to act in.
    avatar->coordinator()->avatarViewControllerDidClickAvatarOverlay(*avatar->editor());
    scheduler.runUntilIdle();
    EXPECT_FALSE(ui->sheetShown());
    // A selected group does not count as a user's detail sheet, so this click asks for nothing
    // either.
    controller().selectedAccount.set(controller().groups.peek()[0]);
    avatar->coordinator()->avatarViewControllerDidClickAvatarOverlay(*avatar->editor());
    EXPECT_EQ(prompts().requests.size(), 0u);
}
