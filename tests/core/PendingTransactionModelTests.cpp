/*
 * Checks how PendingTransactionModel keeps a transaction open at the service host while accounts
 * are being added or deleted. Calls to begin and end move counts by operation and account type,
 * the reason given to the host follows the operation still running, and finalize runs when the
 * last one ends. The fixture puts a recording host into the shared AccountsService, so the tests
 * can compare the exact sequence of opens and closes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/AccountsService.h"
#include "core/PendingTransactionModel.h"
#include "support/FakeHost.h"

using namespace pane;
using Op = PendingTransactionModel::Operation;
using Type = PendingTransactionModel::AccountType;

namespace {
// Entries as the recording host keeps them: an open carries its reason, a close is the bare word.
const std::string adding = "open: Rostrel settings is adding an account.";
const std::string deleting = "open: Rostrel settings is deleting an account.";

class PendingTransactions : public ::testing::Test {
protected:
    void SetUp() override { AccountsService::shared().setServiceHost(host); }
    // The service is shared by the whole process, so the host is taken out again and does not
    // carry over into the next test.
    void TearDown() override { AccountsService::shared().setServiceHost(nullptr); }

    std::shared_ptr<pane::testing::RecordingServiceHost> host =
        std::make_shared<pane::testing::RecordingServiceHost>();
    PendingTransactionModel model;
    int finalized = 0;
};
} // namespace

TEST_F(PendingTransactions, InterleavedAdditionAndDeletionHandOverTheTransaction) {
    model.finalize = [this] { ++finalized; };
    model.begin(Op::addition, Type::user);
    // Opens nothing, because the addition already holds the transaction; its own reason appears
    // only when the addition ends.
    model.begin(Op::deletion, Type::user);
    EXPECT_EQ(host->calls, (std::vector<std::string>{adding}));
    model.end(Op::addition, Type::user);
    EXPECT_EQ(host->calls, (std::vector<std::string>{adding, "close", deleting}));
    EXPECT_EQ(finalized, 0);
    model.end(Op::deletion, Type::user);
    EXPECT_EQ(host->calls, (std::vector<std::string>{adding, "close", deleting, "close"}));
    EXPECT_EQ(finalized, 1);
    // The callback is dropped once it has run, so it serves one round and must be set again for
    // the next.
    EXPECT_FALSE(model.finalize);
    EXPECT_EQ(host->open, 0);
}

TEST_F(PendingTransactions, EndOfTheOtherKindReopensWithTheReasonStillRunning) {
    model.begin(Op::addition, Type::user);
    model.begin(Op::deletion, Type::group);
    model.end(Op::deletion, Type::group);
    // Ending the deletion closes and reopens even though the addition's reason was already in use,
    // so one transaction remains open.
    EXPECT_EQ(host->calls, (std::vector<std::string>{adding, "close", adding}));
    EXPECT_EQ(host->open, 1);
}

TEST_F(PendingTransactions, CountsByKindAndTellsObserversOnlyOnChange) {
    NotificationCounter userAdditions(model.userAdditionCount);
    NotificationCounter groupAdditions(model.groupAdditionCount);
    model.begin(Op::addition, Type::user);
    model.begin(Op::addition, Type::user);
    EXPECT_EQ(model.userAdditionCount.get(), 2);
    EXPECT_EQ(model.additionCount.get(), 2);
    EXPECT_EQ(model.groupAdditionCount.get(), 0);
    model.end(Op::addition, Type::user);
    EXPECT_EQ(host->calls, (std::vector<std::string>{adding}));
    // Three changes: 0 to 1, 1 to 2 and 2 to 1. The host still has a single entry, as one addition
    // is left.
    EXPECT_EQ(userAdditions.count(), 3);
    EXPECT_EQ(groupAdditions.count(), 0);
}

// The count goes from 0 to -1 and back to 0, so after the begin no operation counts as running and
// no transaction is opened.
TEST_F(PendingTransactions, UnpairedEndGoesNegativeAndTheNextBeginOpensNothing) {
    model.end(Op::addition, Type::user);
    EXPECT_EQ(model.additionCount.get(), -1);
    model.begin(Op::addition, Type::user);
    EXPECT_EQ(model.additionCount.get(), 0);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(PendingTransactions, WithoutAHostCountingAndFinalizeGoOn) {
    AccountsService::shared().setServiceHost(nullptr);
    model.finalize = [this] { ++finalized; };
    model.begin(Op::deletion, Type::group);
    model.end(Op::deletion, Type::group);
    EXPECT_EQ(finalized, 1);
    // The fixture still holds the host that was taken out of the service, so it can show that it
    // was not called.
    EXPECT_TRUE(host->calls.empty());
}
