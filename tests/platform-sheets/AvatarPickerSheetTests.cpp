// The picture picker sheet: the library's pictures, a chosen file checked as
// untrusted input with an error line for a refused one, Done and Cancel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/TestScheduler.h"
#include "platform-sheets/AvatarPickerSheet.h"
#include "platform/AccountAdministration.h"
#include "platform/Images.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

namespace pane::testing {
namespace {

// Gives the host window an empty form, so the controls and texts the tests look up belong to the
// sheet presented over it.
class BlankView final : public ui::View {
public:
    ui::Element body() override { return ui::Form({}); }
};

// Parent folders are made first because an output stream doesn't create them, and binary mode
// keeps the picture bytes untranslated.
void write(const std::filesystem::path& file, const images::Bytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AvatarPickerSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        MachineBuilder builder(folder / "root");
        builder.admin("zoe", "Zoe Admin", 501);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        host = std::make_unique<ui::ViewHost>(std::make_shared<BlankView>());
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
        // The callback writes into the fixture. An empty result alone can't tell a cancelled sheet
        // from one still open, so ended records that the callback ran.
        presentAvatarPickerSheet(*host->window(), [this](std::optional<ContactBytes> chosen) {
            ended = true;
            result = std::move(chosen);
        });
        ui->settle();
    }
    // The machine is installed through a static call, so it would otherwise outlast this fixture
    // and reach the next test.
    void TearDown() override { AccountAdministration::setMachine(nullptr); }
    // Opens the file chooser from the sheet, then answers it. Paths are given as seen inside the
    // machine: "/Users/zoe/me.png" names the file under the folder's "root".
    void chooseFile(const std::string& path) {
        ui->tap(ui->sheet().identified("choose-file"));
        ui->chooseFile(path);
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
    bool ended = false;
    std::optional<ContactBytes> result;
};

TEST_F(AvatarPickerSheetTest, ALibraryPictureIsPreviewedAndHandedOutOnDone) {
    ASSERT_TRUE(ui->sheetShown());
    EXPECT_FALSE(ui->sheet().button("Done").enabled());
    EXPECT_TRUE(ui->sheet().has(ui::Role::text, "No picture chosen."));
    ui->tap(ui->sheet().identified("library-Plum"));
    EXPECT_EQ(ui->sheet().identified("picture-preview").role(), ui::Role::image);
    ui->pressKey("return");
    EXPECT_TRUE(ended);
    ASSERT_TRUE(result);
    EXPECT_TRUE(images::Bitmap::fromData(*result));
}

TEST_F(AvatarPickerSheetTest, ChosenFilesAreCheckedAndARefusedOneShowsAnErrorLine) {
    const auto root = folder / "root";
    write(root / "Users/zoe/me.png", images::drawnPicture(0x123456, 64));
    write(folder / "elsewhere.png", images::drawnPicture(0x123456, 64));
    // Two bytes of text under a picture's name, so the refusal has to come from the content, not
    // the extension.
    write(root / "Users/zoe/notes.png", {'h', 'i'});
    struct Case {
        std::string path;
        bool chosen;
    };
    // All four choices go through the same open sheet. "/../elsewhere.png" points at a readable
    // picture one level above the root, so its place is what gets it refused. The accepted file
    // comes last: it must clear the earlier error line, and it is the one Done hands out.
    const std::vector<Case> cases{{"/../elsewhere.png", false},
                                  {"/Users/zoe/notes.png", false},
                                  {"/Users/zoe", false},
                                  {"/Users/zoe/me.png", true}};
    for (const auto& c : cases) {
        chooseFile(c.path);
        EXPECT_EQ(ui->sheet().button("Done").enabled(), c.chosen) << c.path;
        bool errorShown = false;
        for (const auto& text : ui->sheet().all(ui::Role::text))
            errorShown = errorShown || text.node().errorLine;
        EXPECT_EQ(errorShown, !c.chosen) << c.path;
    }
    ui->tap("Done");
    ASSERT_TRUE(result);
    EXPECT_EQ(images::headerSize(*result), (images::PixelSize{64, 64}));
}

TEST_F(AvatarPickerSheetTest, CancelHandsOutNothing) {
    // A picture is picked first, so the empty result shows that cancelling drops a choice already
    // made.
    ui->tap(ui->sheet().identified("library-Sky"));
    ui->pressKey("escape");
    EXPECT_TRUE(ended);
    EXPECT_FALSE(result);
}

} // namespace
} // namespace pane::testing
