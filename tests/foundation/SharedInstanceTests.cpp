/*
 * Checks how shared instances are made on first use, started, dropped one by one and reset all
 * together. Small classes log their construction and destruction into one static list, and the
 * fixture resets the instances before it clears that list, so each expected log starts from
 * nothing. Resetting everything is expected to go from the newest instance to the oldest, to run
 * the registered state resets, and to carry on when a destructor makes another instance.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/SharedInstance.h"

using namespace pane;

namespace {

// What the instances below did, oldest first.
std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

class First : public SharedInstance<First> {
public:
    ~First() { events().push_back("~First"); }
    int value = 0;

private:
    friend SharedInstance<First>;
    First() { events().push_back("First"); }
};

// Made after First and using it until it goes.
class Second : public SharedInstance<Second> {
public:
    // Asks hasShared() rather than shared(), which would make a new First during the teardown and
    // hide the order being tested.
    ~Second() { events().push_back(First::hasShared() ? "~Second with First" : "~Second without First"); }

private:
    friend SharedInstance<Second>;
    Second() { events().push_back("Second"); }
};

// Starting asks for the instance itself, as a controller's first load does.
class Started : public SharedInstance<Started>, public std::enable_shared_from_this<Started> {
public:
    bool startedWithItself = false;
    // Weak, because a shared_ptr to itself would keep the instance alive past its own reset.
    std::weak_ptr<Started> held;

private:
    friend SharedInstance<Started>;
    Started() = default;
    void start() {
        // Holds only if the instance can already be found through shared() when start runs.
        startedWithItself = &Started::shared() == this;
        // Empty unless a shared_ptr already owns the object, so this could not be done in the
        // constructor.
        held = weak_from_this();
    }
};

class Table : public KeptSharedInstance<Table> {
public:
    std::vector<int> rows;
};

// Its destructor asks for First again, so a reset of everything must go on.
class Reviving : public SharedInstance<Reviving> {
public:
    ~Reviving() { First::shared(); }
};

// Counts across the whole program and is not set back between tests, so a test compares it with a
// value read beforehand.
int stateResets = 0;
const SharedStateReset countedState{[] { ++stateResets; }};

class SharedInstances : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because dropping leftovers may log destructors, which the clear
        // then removes.
        shared_instances::resetAllForTesting();
        events().clear();
    }
    void TearDown() override { shared_instances::resetAllForTesting(); }
};

TEST_F(SharedInstances, TheFirstUseMakesTheOneInstanceAndAResetDropsIt) {
    EXPECT_FALSE(First::hasShared());
    auto* made = &First::shared();
    made->value = 7;
    EXPECT_EQ(&First::shared(), made);
    EXPECT_TRUE(First::hasShared());
    EXPECT_EQ(events(), (std::vector<std::string>{"First"}));

    First::resetSharedForTesting();
    EXPECT_FALSE(First::hasShared());
    EXPECT_EQ(events(), (std::vector<std::string>{"First", "~First"}));
    // The value is 0, not 7, because this call makes a second First; with its reset the log grows
    // from two entries to four.
    EXPECT_EQ(First::shared().value, 0);
    First::resetSharedForTesting();
    First::resetSharedForTesting(); // nothing left to drop
    EXPECT_EQ(events().size(), 4u);
}

TEST_F(SharedInstances, StartRunsOnceTheInstanceIsSharedAndWorkMayHoldItPastAReset) {
    auto& started = Started::shared();
    EXPECT_TRUE(started.startedWithItself);
    // Taken before the reset; without this strong reference the old object would be gone and
    // `started` would dangle.
    auto holder = started.held.lock();
    Started::resetSharedForTesting();
    EXPECT_FALSE(Started::hasShared());
    EXPECT_TRUE(holder->startedWithItself) << "the holder keeps the old instance";
    // The holder still occupies the old address, so the new instance cannot land there by chance.
    EXPECT_NE(&Started::shared(), holder.get());
}

TEST_F(SharedInstances, AKeptInstanceIsMadeAnewWhereItWas) {
    auto& table = Table::shared();
    table.rows = {1, 2};
    Table::resetSharedForTesting();
    EXPECT_TRUE(Table::hasShared());
    EXPECT_EQ(&Table::shared(), &table);
    EXPECT_TRUE(table.rows.empty()) << "a reference taken before the reset sees the new instance";
}

TEST_F(SharedInstances, ResettingEverythingGoesNewestFirst) {
    First::shared();
    Second::shared();
    Table::shared().rows = {3};
    const int resetsBefore = stateResets;
    shared_instances::resetAllForTesting();
    EXPECT_FALSE(First::hasShared() || Second::hasShared());
    EXPECT_TRUE(Table::shared().rows.empty());
    EXPECT_EQ(stateResets, resetsBefore + 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"First", "Second", "~Second with First", "~First"}));

    // Made the other way round, they go the other way round.
    events().clear();
    Second::shared();
    First::shared();
    shared_instances::resetAllForTesting();
    EXPECT_EQ(events(), (std::vector<std::string>{"Second", "First", "~First", "~Second without First"}));
}

TEST_F(SharedInstances, AnInstanceADestructorMadeIsDroppedToo) {
    Reviving::shared();
    shared_instances::resetAllForTesting();
    EXPECT_FALSE(Reviving::hasShared());
    EXPECT_FALSE(First::hasShared());
    // Reviving logs nothing itself; both entries come from the First its destructor made and the
    // same reset then dropped.
    EXPECT_EQ(events(), (std::vector<std::string>{"First", "~First"}));
}

} // namespace
