// The English message catalogue the build compiles, and how the program finds it.

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/Localized.h"
#include "foundation/MessageCatalogue.h"
#include "foundation/SharedInstance.h"

using namespace pane;
namespace fs = std::filesystem;

namespace {
// The build passes this folder in as a macro, so the tests read the catalogue that was really
// compiled.
const fs::path builtFolder = PANE_LOCALE_FOLDER;
const fs::path englishFile = builtFolder / "en/LC_MESSAGES/accounts-pane.mo";

// A new folder for each object, removed with its contents when the object goes out of scope.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "accounts-pane-catalogue-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change, and the
        // path is taken from it afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~ScratchFolder() {
        // The error code keeps remove_all from throwing, since an exception leaving a destructor
        // would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};
} // namespace

TEST(MessageCatalogue, TheEnglishCatalogueSaysAdminForBothAdministratorKeysAndEveryOtherKeyAsItself) {
    std::string error;
    const auto catalogue = MessageCatalogue::load(englishFile, error);
    ASSERT_TRUE(catalogue) << error;
    EXPECT_GT(catalogue->size(), 30u);

    ASSERT_TRUE(useMessageCatalogues(builtFolder, error)) << error;
    // These keys differ from their text, so "Admin" can only come from the catalogue.
    EXPECT_EQ(localized("Admin, this", "Type description for admin users, referring to the current user."),
              "Admin");
    EXPECT_EQ(localized("Admin, others", "Type description for admin users, referring to a user other than "
                                         "the current user."),
              "Admin");
    for (const char* key : {"Standard", "Add User…", "Adding user…", "%@ (%@)", ", "})
        EXPECT_EQ(localized(key, ""), key);
    EXPECT_EQ(localizedFormat("Unable to delete the user account %@", "", "Bea"),
              "Unable to delete the user account Bea");
    // An unknown key comes back as its own text.
    EXPECT_EQ(localized("A text no catalogue has", ""), "A text no catalogue has");

    // Tests of the models read the keys: the reset drops the catalogue again.
    shared_instances::resetAllForTesting();
    // The key itself again, which shows that the catalogue is no longer in use.
    EXPECT_EQ(localized("Admin, this", ""), "Admin, this");
}

TEST(MessageCatalogue, TheProgramLooksBesideItselfThenInItsInstalledTreeThenWhereItWasBuilt) {
    ScratchFolder scratch;
    // This file is never created: the search goes by its path alone.
    const fs::path binary = scratch.path / "bin" / "accounts-pane";
    EXPECT_EQ(findLocaleFolder(binary, builtFolder), builtFolder);
    EXPECT_EQ(findLocaleFolder(binary, scratch.path / "nowhere"), std::nullopt);

    // The folders appear in reverse order of preference. The installed tree first wins over the
    // build folder, then the folder beside the program wins over the installed tree, which is
    // still there.
    for (const fs::path& folder : {scratch.path / "share" / "locale", scratch.path / "bin" / "locale"}) {
        fs::create_directories(folder / "en/LC_MESSAGES");
        fs::copy_file(englishFile, folder / "en/LC_MESSAGES/accounts-pane.mo");
        EXPECT_EQ(findLocaleFolder(binary, builtFolder), folder);
    }
}

TEST(MessageCatalogue, AFileThatIsNoCatalogueIsRefused) {
    ScratchFolder scratch;
    std::string error;
    EXPECT_FALSE(MessageCatalogue::load(scratch.path / "missing.mo", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);

    { std::ofstream(scratch.path / "text.mo") << "msgid \"Admin, this\"\n"; }
    // The braces around the stream closed it, so the text is on disk before it is read.
    EXPECT_FALSE(MessageCatalogue::load(scratch.path / "text.mo", error));
    EXPECT_NE(error.find("is not a message catalogue"), std::string::npos);

    // A real catalogue cut short: its tables point past the end.
    std::ifstream in(englishFile, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    { std::ofstream(scratch.path / "cut.mo", std::ios::binary) << bytes.substr(0, 64); }
    // The 64 bytes still include the format's 28-byte header, so a look at the start of the file
    // is not enough to refuse it.
    EXPECT_FALSE(MessageCatalogue::load(scratch.path / "cut.mo", error));
    EXPECT_FALSE(useMessageCatalogues(scratch.path, error)) << "no en catalogue in this folder";
    // The failed attempts put no catalogue into use.
    EXPECT_EQ(localized("Admin, this", ""), "Admin, this");
}
