// Saving over a file respects it: its mode, its being read-only, and its being a
// link; temporaries a killed save left behind are cleared away.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;
namespace fs = std::filesystem;

namespace {
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

fs::perms modeOf(const fs::path& file) {
    return fs::status(file).permissions();
}

// Hidden files named as a save names its temporaries, in `folder`.
std::vector<std::string> temporariesIn(const fs::path& folder, const std::string& fileName) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("." + fileName + "."))
            found.push_back(entry.path().filename().string());
    return found;
}
} // namespace

TEST(AtomicFile, TheReplacementKeepsTheModeOfTheFileItReplaces) {
    for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0644), fs::perms(0664)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TemporaryFolder folder;
        const auto file = folder / "machine.json";
        writeFile(file, "old");
        fs::permissions(file, mode);
        atomic_file::write(file, "new");
        EXPECT_EQ(readFile(file), "new");
        EXPECT_EQ(modeOf(file), mode);
    }
}

TEST(AtomicFile, ANewFileIsTheOwnersOnly) {
    TemporaryFolder folder;
    atomic_file::write(folder / "machine.json", "new");
    EXPECT_EQ(modeOf(folder / "machine.json"), fs::perms(0600));
}

// Refused whoever runs the test: no one has write permission.
TEST(AtomicFile, AFileNoOneMayWriteIsRefusedAndLeftAsItWas) {
    TemporaryFolder folder;
    const auto file = folder / "machine.json";
    writeFile(file, "old");
    fs::permissions(file, fs::perms(0444));
    try {
        atomic_file::write(file, "new");
        FAIL() << "a read-only file was replaced";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + ": the file is read-only");
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(modeOf(file), fs::perms(0444));
    EXPECT_TRUE(temporariesIn(folder.path(), "machine.json").empty());
}

TEST(AtomicFile, AFileOthersMayWriteButWeMayNotIsRefused) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write a file whatever its mode gives others";
    TemporaryFolder folder;
    const auto file = folder / "machine.json";
    writeFile(file, "old");
    fs::permissions(file, fs::perms(0464)); // the owner's own bits are the ones that count
    EXPECT_THROW(atomic_file::write(file, "new"), std::runtime_error);
    EXPECT_EQ(readFile(file), "old");
    EXPECT_TRUE(temporariesIn(folder.path(), "machine.json").empty());
}

TEST(AtomicFile, ALinkStaysALinkAndItsTargetIsReplacedInItsOwnFolder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // link, what it names
    };
    const std::vector<Case> cases = {
        {"a relative link", {{"machine.json", "elsewhere/real.json"}}},
        {"an absolute link", {{"machine.json", "<folder>/elsewhere/real.json"}}},
        {"a chain of links", {{"machine.json", "middle.json"}, {"middle.json", "elsewhere/real.json"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        TemporaryFolder folder;
        fs::create_directories(folder / "elsewhere");
        const auto target = folder / "elsewhere" / "real.json";
        writeFile(target, "old");
        fs::permissions(target, fs::perms(0640));
        for (const auto& [link, named] : test.links) {
            std::string path = named;
            if (path.starts_with("<folder>"))
                path = folder.path().string() + path.substr(8);
            fs::create_symlink(path, folder / link);
        }

        atomic_file::write(folder / "machine.json", "new");
        for (const auto& [link, named] : test.links)
            EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(modeOf(target), fs::perms(0640));
        EXPECT_TRUE(temporariesIn(folder.path(), "machine.json").empty());
        EXPECT_TRUE(temporariesIn(folder / "elsewhere", "real.json").empty());
    }
}

TEST(AtomicFile, AReadOnlyTargetOfALinkIsRefused) {
    TemporaryFolder folder;
    const auto target = folder / "real.json";
    writeFile(target, "old");
    fs::permissions(target, fs::perms(0444));
    fs::create_symlink("real.json", folder / "machine.json");
    EXPECT_THROW(atomic_file::write(folder / "machine.json", "new"), std::runtime_error);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(fs::is_symlink(folder / "machine.json"));
}
