// Pictures: image sizes and encodings over libgd, picture files as untrusted
// input, the picture library, and the user records' picture writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryNotifications.h"
#include "platform/DirectoryNotifier.h"
#include "platform/Images.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureLibrary.h"
#include "platform/sections/AvatarsSection.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

namespace fs = std::filesystem;

// Draws a square as large as the longer side and scales it to the size asked for: 300 by 120
// starts as a 300 by 300 square. If encoding fails the result is empty, which shows up in the
// caller's checks.
images::Bytes png(int width, int height) {
    // A drawn square, scaled to the size asked for.
    const auto square = images::drawnPicture(0x336699, std::max(width, height));
    auto image = images::imageFromData(square);
    auto drawn = images::tiffData(*images::scaled(image, {double(width), double(height)}));
    return drawn.value_or(images::Bytes{});
}

// Creates the parent folders first, so a test can write to a nested path straight away. Binary
// mode keeps the stream from translating bytes that look like line ends.
void write(const fs::path& file, const images::Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The machine's root is a subfolder of the temporary folder, which leaves room beside it for
// machine.json and for files that a machine path must not reach. Ana is logged in, but no
// authorization is held until authorizeAs is called.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder / "root");
        builder.admin("ana", "Ana", 501).user("ben", "Ben", 502).user("cy", "Cy", 503).loggedIn("ana");
        machine = builder.build();
        machine->saveTo(folder / "machine.json");
        machine->setFile(folder / "machine.json");
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        AccountAdministration::setMachine(nullptr);
        resetProcessStateForTesting();
    }
    UserRecordRef user(const std::string& name) { return UserRecord::findUserByName(name, false); }
    void authorizeAs(const std::string& name) {
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor(name)));
    }
    // Reads the file from disk again, so it shows what was saved and not what the machine holds in
    // memory. An unknown name gives a JSON null, on which contains answers false.
    nlohmann::json savedUser(const std::string& name) {
        const auto saved = nlohmann::json::parse(readFile(folder / "machine.json"));
        for (const auto& entry : saved["users"])
            if (entry["name"] == name)
                return entry;
        return nullptr;
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

} // namespace

TEST(ImageServices, HeadersGiveTheSizeAndJpegComesBackAtTheSameSize) {
    const auto bytes = png(300, 120);
    ASSERT_EQ(images::headerSize(bytes), (images::PixelSize{300, 120}));
    const auto bitmap = images::Bitmap::fromData(bytes);
    ASSERT_TRUE(bitmap);
    const auto jpeg = bitmap->jpegData(1);
    ASSERT_TRUE(jpeg);
    // 0xFF 0xD8 is the marker that starts a JPEG stream.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    EXPECT_EQ(images::headerSize(*jpeg), (images::PixelSize{300, 120}));
    // The least compression is the largest file.
    EXPECT_GT(jpeg->size(), bitmap->jpegData(0.1)->size());
}

TEST(ImageServices, BytesThatAreNoPictureGiveNothing) {
    EXPECT_FALSE(images::imageFromData({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_FALSE(images::headerSize({}));
    // A header with nothing behind it: an image by its header, no pixels.
    auto cut = png(10, 10);
    // A PNG signature takes 8 bytes and the header chunk 25, so the first 40 bytes hold the size
    // in full but no pixel data. That is enough for imageFromData, while Bitmap and tiffData need
    // the pixels and give nothing.
    cut.resize(40);
    EXPECT_TRUE(images::imageFromData(cut));
    EXPECT_FALSE(images::Bitmap::fromData(cut));
    EXPECT_FALSE(images::tiffData(*images::imageFromData(cut)));
}

TEST_F(Pictures, PictureFilesAreReadOnlyWhenTheyPassEveryCheck) {
    const auto root = folder / "root";
    // This write also creates the pics folder, which create_symlink needs and would not make
    // itself.
    write(root / "pics/ok.png", png(40, 20));
    // A good picture outside the root: the dotted path and the link both lead to it, so its
    // contents cannot be the reason they are refused.
    write(folder / "outside.png", png(40, 20));
    fs::create_symlink(folder / "outside.png", root / "pics/link.png");
    fs::create_directories(root / "pics/folder.png");
    write(root / "pics/text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // One byte over the limit, with a real picture copied to the start, so that the size and not a
    // bad header is what rules the file out.
    images::Bytes huge(images::maxPictureFileBytes + 1, 0);
    const auto header = png(4, 4);
    std::copy(header.begin(), header.end(), huge.begin());
    write(root / "pics/huge.png", huge);
    // A header that claims a side of 9,000 pixels; nothing behind it is read.
    auto wide = png(4, 4);
    // Bytes 16 to 19 of a PNG are its width, high byte first: 0x2328 is 35 * 256 + 40 = 9000.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x23, wide[19] = 0x28;
    write(root / "pics/wide.png", wide);

    struct Case {
        std::string path;
        bool read;
    };
    // Paths are machine paths: they start with a slash and are looked up below the root. The last
    // case names the same good file as the first without the slash, and is refused for that.
    const std::vector<Case> cases{
        {"/pics/ok.png", true},      {"/../outside.png", false},   {"/pics/link.png", false},
        {"/pics/folder.png", false}, {"/pics/text.png", false},    {"/pics/huge.png", false},
        {"/pics/wide.png", false},   {"/pics/missing.png", false}, {"pics/ok.png", false}};
    for (const auto& c : cases) {
        const auto result = images::readPictureFile(c.path);
        EXPECT_EQ(result.ok(), c.read) << c.path;
    }
}

TEST_F(Pictures, TheLibraryIsFilledOnceWithPicturesOfItsOwn) {
    const auto first = picture_library::pictures();
    // Stops the test on a wrong count, since first.front() below needs at least one picture.
    ASSERT_EQ(first.size(), 6u);
    for (const auto& picture : first) {
        EXPECT_EQ(picture.machinePath, std::string(picture_library::folder) + "/" + picture.name + ".png");
        EXPECT_TRUE(images::Bitmap::fromData(picture.bytes)) << picture.name;
    }
    // A picture removed stays removed: the folder is not filled again.
    fs::remove(*machine->resolve(first.front().machinePath));
    EXPECT_EQ(picture_library::pictures().size(), 5u);
}

TEST_F(Pictures, TheOwnPictureIsWrittenAtOnceWithoutAnAdministrator) {
    const auto ana = user("ana");
    // Four bytes that merely begin like a JPEG are enough: the record stores them as given, with
    // no whole picture behind them.
    const images::Bytes jpeg{0xFF, 0xD8, 0xFF, 0x01};
    EXPECT_FALSE(ana->setPictureImmideately(jpeg));
    EXPECT_FALSE(ana->setAvatarImmediately(images::Bytes{1, 2, 3}));
    // An empty path leaves the picture bytes alone, as the next check shows. Being the last of the
    // three writes, this is also the one the journal checks below look at.
    EXPECT_FALSE(ana->setPicturePathImmideately(""));
    EXPECT_EQ(machine->userByName("ana")->pictureData, jpeg);
    EXPECT_EQ(ana->avatar(), (images::Bytes{1, 2, 3}));
    EXPECT_EQ(machine->journal().last()->operation, "setOwnPicture");
    EXPECT_EQ(machine->journal().last()->who, "ana");
    // Saved: the record's bytes and the avatar section.
    EXPECT_TRUE(savedUser("ana").contains("pictureData"));
    // Avatars are stored apart from the user entries, in a section of their own keyed by the
    // user's GUID.
    const auto saved = nlohmann::json::parse(readFile(folder / "machine.json"));
    EXPECT_TRUE(saved["avatars"].contains(machine->userByName("ana")->guid));
    // No avatar removes it.
    EXPECT_FALSE(ana->setAvatarImmediately(std::nullopt));
    EXPECT_FALSE(ana->avatar());
}

TEST_F(Pictures, AnotherUsersPictureNeedsAnAdministrator) {
    const auto ben = user("ben");
    // Ben is not the logged-in user and no authorization is held, so neither way to write is open
    // and his record keeps its empty picture.
    EXPECT_TRUE(ben->setPictureImmideately({0xFF, 0xD8, 0xFF}));
    EXPECT_TRUE(machine->userByName("ben")->pictureData.empty());
    // The own-picture rule does not reach another user, whatever is asked.
    EXPECT_TRUE(DirectoryAdministration(machine).setOwnPicture(machine->userByName("ben")->guid, [] {
        // Only pictureData is set, a change the own-picture rule does accept for the logged-in
        // user; the refusal is therefore about whose record it is.
        UserChanges changes;
        changes.pictureData = images::Bytes{1};
        return changes;
    }()));
    authorizeAs("ana");
    // The same call as before now passes, because an administrator's authorization is held.
    EXPECT_FALSE(ben->setPictureImmideately({0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(machine->userByName("ben")->pictureData, (images::Bytes{0xFF, 0xD8, 0xFF}));
}

TEST_F(Pictures, TheOrdinarySettersShowAtOnceAndStoreOnCommit) {
    authorizeAs("ana");
    const auto ben = user("ben");
    // The setters change this record object only: ben->picture() gives the new bytes while the
    // machine still has none. commitChanges then sends all three values on.
    ben->setPicture({0xFF, 0xD8, 0xFF, 0x02});
    ben->setAvatar(images::Bytes{7});
    ben->setPicturePath("");
    EXPECT_EQ(ben->picture(), (images::Bytes{0xFF, 0xD8, 0xFF, 0x02}));
    EXPECT_TRUE(machine->userByName("ben")->pictureData.empty());
    EXPECT_FALSE(ben->commitChanges());
    EXPECT_EQ(machine->userByName("ben")->pictureData, (images::Bytes{0xFF, 0xD8, 0xFF, 0x02}));
    // Asks a newly found record, so the avatar must come from the machine and not from the values
    // that the first object was holding.
    EXPECT_EQ(user("ben")->avatar(), (images::Bytes{7}));
    // A commit goes through the general user update, not the own-picture operation that the
    // immediate setters use for the logged-in user.
    EXPECT_EQ(machine->journal().last()->operation, "updateUser");
}

TEST_F(Pictures, AUserWhoMayNotChangeThePictureIsRefusedTheOwnRule) {
    // The flag is changed on a copy and written back with updateUser, since changing the copy
    // alone would not reach the machine.
    auto data = *machine->userByName("ana");
    data.canChangePicture = false;
    machine->updateUser(data);
    EXPECT_FALSE(user("ana")->userCanChangePicture());
    // Ana is an administrator, but she holds no authorization here. Only the own-picture rule
    // could let the write through, and it respects the flag.
    EXPECT_TRUE(user("ana")->setPictureImmideately({0xFF, 0xD8, 0xFF}));
    EXPECT_TRUE(machine->userByName("ana")->pictureData.empty());
}

TEST_F(Pictures, ThePictureFlagsAndAvatarsRoundTripThroughTheMachineFile) {
    // A second root and a second file keep this machine apart from the one SetUp built.
    MachineBuilder builder(folder / "root2");
    builder.user("dee", "Dee", 510).avatar({4, 5, 6}).with([](UserData& u) {
        u.canChangePicture = false;
        u.newUser = true;
    });
    auto built = builder.build();
    built->saveTo(folder / "round.json");
    const auto loaded = Machine::load(folder / "round.json");
    const auto dee = loaded->userByName("dee");
    EXPECT_FALSE(dee->canChangePicture);
    EXPECT_TRUE(dee->newUser);
    // at throws when the GUID is missing, so a lost avatar fails the test instead of comparing as
    // empty.
    EXPECT_EQ(loaded->section<AvatarsSection>()->avatars.at(dee->guid), (images::Bytes{4, 5, 6}));
}

TEST_F(Pictures, APictureWritePostsThePictureChangeWithTheUserID) {
    DirectoryNotifier notifier(machine);
    std::vector<std::int64_t> posted;
    NotificationCenter::distributedCenter().addObserver(
        this, std::string(directory_notifications::userPictureDidChange),
        [&posted](const Notification& n) {
            // The user ID travels as a 64-bit integer; std::get throws if the value has another
            // type.
            if (n.userInfo)
                posted.push_back(std::get<std::int64_t>(n.userInfo->at("uid")));
        },
        SuspensionBehavior::deliverImmediately);
    // Written before any authorization is held, so this one goes by the own-picture rule, while
    // ben's goes by an administrator's commit. Both ways must post.
    user("ana")->setPictureImmideately({0xFF, 0xD8, 0xFF});
    authorizeAs("ana");
    const auto ben = user("ben");
    ben->setPicture({0xFF, 0xD8, 0xFF});
    ben->commitChanges();
    scheduler.runUntilIdle();
    NotificationCenter::distributedCenter().removeObserver(this);
    // One post per stored change, in the order of the writes; ben's setPicture adds none before
    // its commit.
    EXPECT_EQ(posted, (std::vector<std::int64_t>{501, 502}));
}
