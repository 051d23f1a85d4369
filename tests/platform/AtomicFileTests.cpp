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
// Follows links, so for a link this is the mode of its target.
fs::perms modeOf(const fs::path& file) {
    return fs::status(file).permissions();
}

// Hidden files named as a save names its temporaries, in `folder`.
std::vector<std::string> temporariesIn(const fs::path& folder, const std::string& fileName) {
    // For machine.json the names looked for start with ".machine.json."; what comes after that is
    // not checked, so the .kept copy made in the last test is found too.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("." + fileName + "."))
            found.push_back(entry.path().filename().string());
    return found;
}
} // namespace

TEST(AtomicFile, TheReplacementKeepsTheModeOfTheFileItReplaces) {
    for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0644), fs::perms(0664)}) {
        // The trace prints the mode in decimal: 0640 appears as 416.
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
    // There is no earlier file to take a mode from, so the new one is readable and writable by its
    // owner and closed to everyone else.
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
        // Without this line the test would pass if write returned normally.
        FAIL() << "a read-only file was replaced";
    } catch (const std::runtime_error& error) {
        // The whole message is compared, path first, so a change in its wording has to be made
        // here too.
        EXPECT_EQ(std::string(error.what()), file.string() + ": the file is read-only");
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(modeOf(file), fs::perms(0444));
    // A refusal must not leave a temporary behind either.
    EXPECT_TRUE(temporariesIn(folder.path(), "machine.json").empty());
}

TEST(AtomicFile, AFileOthersMayWriteButWeMayNotIsRefused) {
    // Root is not bound by the mode bits, so the refusal tested here would not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write a file whatever its mode gives others";
    TemporaryFolder folder;
    const auto file = folder / "machine.json";
    writeFile(file, "old");
    // In 0464 the group may write and the owner may not. The test's own process owns the file, so
    // the system looks at the owner's bits alone and denies writing.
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
    // The temporary folder has no path yet when this table is made, so the absolute link carries a
    // <folder> mark that is replaced in the loop.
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
            // The mark is eight characters long, hence substr(8), which keeps the slash after it.
            if (path.starts_with("<folder>"))
                path = folder.path().string() + path.substr(8);
            // A link may be created before the thing it names exists, so the order of links in a
            // chain does not matter. Relative targets are resolved from the folder the link is in.
            fs::create_symlink(path, folder / link);
        }

        atomic_file::write(folder / "machine.json", "new");
        // Renaming a temporary over the link itself would turn it into a plain file and leave the
        // target with the old text.
        for (const auto& [link, named] : test.links)
            EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(modeOf(target), fs::perms(0640));
        EXPECT_TRUE(temporariesIn(folder.path(), "machine.json").empty());
        // Both folders are searched, each for temporaries named after the file that lives there.
        EXPECT_TRUE(temporariesIn(folder / "elsewhere", "real.json").empty());
    }
}

TEST(AtomicFile, AReadOnlyTargetOfALinkIsRefused) {
    TemporaryFolder folder;
    const auto target = folder / "real.json";
    writeFile(target, "old");
    fs::permissions(target, fs::perms(0444));
    fs::create_symlink("real.json", folder / "machine.json");
    // The mode that counts is that of the file behind the link, and the refusal leaves the link in
    // place.
    EXPECT_THROW(atomic_file::write(folder / "machine.json", "new"), std::runtime_error);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(fs::is_symlink(folder / "machine.json"));
}

TEST(AtomicFile, OnlyTheTemporariesOfItsOwnSavesAreRemoved) {
    TemporaryFolder folder;
    const auto file = folder / "machine.json";
    writeFile(file, "kept");
    fs::create_directories(folder / "outside");
    writeFile(folder / "outside" / "precious", "kept");
    // A temporary's name is a dot, the file's name, another dot and six letters or digits. The
    // names in the next list each break one part of that pattern.
    const std::vector<std::string> stale = {".machine.json.AbC123", ".machine.json.zz9900"};
    for (const auto& name : stale)
        writeFile(folder / name, "half a machine");
    const std::vector<std::string> others = {
        ".machine.json.swp",     // not a save's unique part
        ".machine.json.AbC12-",  // nor this
        ".machine.json.AbC1234", // too long
        "machine.json.AbC123",   // not hidden
        ".other.json.AbC123",    // another file's
    };
    for (const auto& name : others)
        writeFile(folder / name, "someone else's");
    // Folder and Linked are six letters long, so these two names do match the pattern; being a
    // directory and a link is what spares them.
    fs::create_directory(folder / ".machine.json.Folder");
    fs::create_symlink(folder / "outside" / "precious", folder / ".machine.json.Linked");

    EXPECT_EQ(atomic_file::removeStaleTemporaries(file), stale.size());
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : others)
        EXPECT_EQ(readFile(folder / name), "someone else's") << name;
    EXPECT_TRUE(fs::is_directory(folder / ".machine.json.Folder"));
    EXPECT_TRUE(fs::is_symlink(folder / ".machine.json.Linked"));
    // The link's target is outside the folder being cleared and has to keep its content.
    EXPECT_EQ(readFile(folder / "outside" / "precious"), "kept");
    EXPECT_EQ(readFile(file), "kept");
}

TEST(AtomicFile, TheTemporariesOfALinkedFileAreClearedBesideItsTarget) {
    TemporaryFolder folder;
    fs::create_directories(folder / "elsewhere");
    writeFile(folder / "elsewhere" / "real.json", "kept");
    fs::create_symlink("elsewhere/real.json", folder / "machine.json");
    // A save through the link puts its temporary next to the target and names it after the target,
    // so this one is stale. The one named after the link is left alone.
    writeFile(folder / "elsewhere" / ".real.json.Q1w2E3", "half a machine");
    writeFile(folder / ".machine.json.Q1w2E3", "not what a save of the link makes");

    EXPECT_EQ(atomic_file::removeStaleTemporaries(folder / "machine.json"), 1u);
    EXPECT_FALSE(fs::exists(folder / "elsewhere" / ".real.json.Q1w2E3"));
    EXPECT_TRUE(fs::exists(folder / ".machine.json.Q1w2E3"));
    EXPECT_TRUE(fs::is_symlink(folder / "machine.json"));
}

TEST(AtomicFile, AKilledSaveLeavesATemporaryThatTheNextStartRemoves) {
    TemporaryFolder folder;
    const auto file = folder / "machine.json";
    writeFile(file, "old");
    // The hook stands for the kill: the temporary is kept, as a dead process would leave it.
    atomic_file::setHookForTesting([](const fs::path& temporary) {
        fs::copy_file(temporary, temporary.string() + ".kept");
        throw std::runtime_error("killed");
    });
    EXPECT_THROW(atomic_file::write(file, "new"), std::runtime_error);
    // The hook is shared by the whole process and would make later saves fail too.
    atomic_file::setHookForTesting(nullptr);
    // Cuts the five characters of ".kept" off, which turns the copy into a name that a save would
    // have used; with the ending it would not count as stale.
    for (const auto& name : temporariesIn(folder.path(), "machine.json"))
        fs::rename(folder / name, folder / name.substr(0, name.size() - std::string(".kept").size()));
    // One file here also proves that the failed save removed the original temporary.
    ASSERT_EQ(temporariesIn(folder.path(), "machine.json").size(), 1u);

    EXPECT_EQ(atomic_file::removeStaleTemporaries(file), 1u);
    EXPECT_TRUE(temporariesIn(folder.path(), "machine.json").empty());
    EXPECT_EQ(readFile(file), "old");
}
