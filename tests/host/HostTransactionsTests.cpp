/*
 * Checks when a host that is asked to stop really quits: at once with nothing open, otherwise when
 * the open transaction closes or a second request comes. Each test passes a callback that counts
 * the quits, and stopRequested returns a sentence to show, or nothing when it can simply quit.
 */
#include <gtest/gtest.h>

#include "host/HostTransactions.h"

using namespace pane;

TEST(HostTransactions, QuitsAtOnceWhenNothingIsOpen) {
    int quits = 0;
    HostTransactions host([&] { ++quits; });
    EXPECT_EQ(host.stopRequested(), std::nullopt);
    EXPECT_EQ(quits, 1);
}

TEST(HostTransactions, WaitsForTheOpenTransactionThenQuits) {
    int quits = 0;
    HostTransactions host([&] { ++quits; });
    host.openTransaction("Rostrel settings is adding an account.", std::nullopt);
    auto said = host.stopRequested();
    ASSERT_TRUE(said);
    EXPECT_NE(said->find("press Ctrl-C again"), std::string::npos);
    EXPECT_EQ(quits, 0);
    host.closeTransaction();
    EXPECT_EQ(quits, 1);
}

TEST(HostTransactions, ASecondSignalForcesTheQuitWithAWarning) {
    int quits = 0;
    HostTransactions host([&] { ++quits; });
    host.openTransaction("Rostrel settings is deleting an account.", std::nullopt);
    // Only puts the host into its waiting state; its sentence is covered by the test above.
    host.stopRequested();
    auto said = host.stopRequested();
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "Quitting while an account change is still running.");
    EXPECT_EQ(quits, 1);
}

TEST(HostTransactions, ClosingWithoutSignalKeepsRunning) {
    int quits = 0;
    HostTransactions host([&] { ++quits; });
    host.openTransaction("Rostrel settings is adding an account.", std::nullopt);
    host.closeTransaction();
    host.closeTransaction(); // one too many: warned, ignored
    EXPECT_EQ(quits, 0);
    // Nothing is left open and the extra close took nothing from later ones: a
    // new transaction holds the exit until it closes, then releases it.
    host.openTransaction("Rostrel settings is deleting an account.", std::nullopt);
    // Had the extra close taken a count to -1, the new transaction would bring it to 0 and this
    // request would quit at once.
    EXPECT_TRUE(host.stopRequested());
    EXPECT_EQ(quits, 0);
    host.closeTransaction();
    EXPECT_EQ(quits, 1);
}
