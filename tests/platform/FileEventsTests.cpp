/*
 * Checks how changes to real files and folders under a temporary root reach the handlers of event
 * sources. The fixture opens a machine path, builds a source on the descriptor and records the
 * mask each handler call sees; a test then makes a change, settles and compares the record.
 * Settling first delivers the pending events and then runs the scheduler until it is idle, so
 * nothing may be compared before it. The cancel handler closes the descriptor, which is why
 * teardown cancels the sources and drains the scheduler before it takes the machine away.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/FileEvents.h"
#include "support/TestSupport.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;
using namespace file_events;

class FileEvents : public ::testing::Test {
protected:
    // The builder's folder is the root of the simulated disk, so the machine path "/etc/watched"
    // is the file folder / "etc/watched" written here.
    void SetUp() override {
        resetProcessStateForTesting();
        machine = MachineBuilder(folder.path()).admin("zoe", "Zoe", 501).build();
        AccountAdministration::setMachine(machine);
        fs::create_directories(folder / "etc");
        writeFile(folder / "etc/watched", "first");
    }
    void TearDown() override {
        // The handlers capture the fixture, so they have to finish while its members still exist.
        // A source that a test has already cancelled is cancelled again here, which does not run
        // its handler twice.
        for (const auto& source : sources)
            source->cancel();
        scheduler.runUntilIdle();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // A source on a path of the simulated disk that records what each handler call saw.
    SourceRef watch(const std::string& machinePath, EventMask mask) {
        // A path that cannot be opened gives -1, from which Source::make builds no source, so the
        // null check below covers both failures.
        const int descriptor = openForEventNotification(machinePath);
        auto source = Source::make(descriptor, mask);
        if (!source)
            return nullptr;
        // The handler captures a plain pointer because a counted reference would make the source
        // keep itself alive. The reference stored in `sources` keeps the pointer valid.
        Source* raw = source.get();
        source->setEventHandler([this, raw] { seen.push_back(raw->data()); });
        source->setCancelHandler([this, descriptor] {
            ++cancels;
            ::close(descriptor);
        });
        // Both handlers are in place before the source becomes active, so no event can arrive
        // without one.
        source->activate();
        sources.push_back(source);
        return source;
    }
    void settle() {
        deliverPendingEvents();
        scheduler.runUntilIdle();
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::vector<SourceRef> sources;
    // One mask for each handler call, in order, so the length also shows how often the handler
    // ran.
    std::vector<EventMask> seen;
    int cancels = 0;
};

TEST_F(FileEvents, AFilesChangesArriveAsItsSourceAsksForThem) {
    const EventMask all = eventWrite | eventExtend | eventDelete;
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> change;
        EventMask mask;
        std::vector<EventMask> expected;
    };
    const std::vector<Case> cases{
        {"appended",
         [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; },
         all,
         {eventWrite | eventExtend}},
        {"deleted", [](const fs::path& f) { fs::remove(f); }, all, {eventDelete}},
        {"moved away",
         [](const fs::path& f) { fs::rename(f, f.parent_path() / "moved"); },
         all,
         {eventDelete}},
        {"replaced by a rename",
         [](const fs::path& f) {
             // The rename gives the watched name to another file. The source follows the file it
             // opened, which has lost its name, so it reports a delete and not a write.
             writeFile(f.parent_path() / "new", "second");
             fs::rename(f.parent_path() / "new", f);
         },
         all,
         {eventDelete}},
        {"written, but only deletes asked for",
         [](const fs::path& f) { writeFile(f, "other"); },
         eventDelete,
         {}},
        {"written twice before the handler ran",
         [](const fs::path& f) {
             // Both appends happen before anything is delivered, so they merge into one call. The
             // mask lacks eventExtend, so the growth is not reported.
             std::ofstream(f, std::ios::app) << "a";
             std::ofstream(f, std::ios::app) << "b";
         },
         eventWrite,
         {eventWrite}},
    };
    for (const auto& test : cases) {
        // Earlier cases delete or move the file, so it is put back, and this is done before the
        // new source exists so that the write is not recorded.
        writeFile(folder / "etc/watched", "first");
        seen.clear();
        const auto source = watch("/etc/watched", test.mask);
        ASSERT_TRUE(source) << test.what;
        test.change(folder / "etc/watched");
        settle();
        EXPECT_EQ(seen, test.expected) << test.what;
        // Without this the source of one case would still be listening during the next and could
        // add to its record.
        source->cancel();
        settle();
    }
}

TEST_F(FileEvents, AFoldersEntriesMadeRemovedOrMovedAreWritesAndItsOwnMoveADelete) {
    const auto source = watch("/etc", eventWrite | eventDelete);
    ASSERT_TRUE(source);
    // The order matters, as each step works on the entry the step before it left behind.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { writeFile(folder / "etc/made", "x"); },
             [&] { fs::rename(folder / "etc/made", folder / "etc/renamed"); },
             [&] { fs::remove(folder / "etc/renamed"); },
         }) {
        seen.clear();
        change();
        settle();
        EXPECT_EQ(seen, std::vector<EventMask>{eventWrite});
    }
    seen.clear();
    std::ofstream(folder / "etc/watched", std::ios::app) << "inside an entry";
    settle();
    EXPECT_TRUE(seen.empty()) << "an entry's own content is not the folder's";

    // The source follows the folder it opened and not the path. Only the last mask is tested, and
    // only for its delete bit, so other events may come with it.
    fs::rename(folder / "etc", folder / "etc-old");
    settle();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back() & eventDelete);
}

TEST_F(FileEvents, ACancelledSourceIsToldNothingAndItsCancelHandlerRunsOnce) {
    const auto source = watch("/etc/watched", eventWrite);
    source->cancel();
    source->cancel();
    std::ofstream(folder / "etc/watched", std::ios::app) << "late";
    settle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(cancels, 1);
}

TEST_F(FileEvents, NothingIsOpenedOutsideTheRootOrThroughALinkLeavingIt) {
    TemporaryFolder outside;
    writeFile(outside / "secret", "x");
    // The link itself lies inside the root and only its target is outside, so the refusal depends
    // on where the link leads.
    fs::create_symlink(outside / "secret", folder / "etc/link");
    EXPECT_EQ(openForEventNotification("/etc/link"), -1);
    EXPECT_EQ(openForEventNotification("/../outside"), -1);
    EXPECT_EQ(openForEventNotification("/etc/missing"), -1);
    EXPECT_EQ(Source::make(-1, eventWrite), nullptr);
}

} // namespace
} // namespace pane::testing
