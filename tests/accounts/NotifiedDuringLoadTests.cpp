/*
 * Stops the controller's first load after a growing number of queued items and lets a directory
 * change arrive at that point, to show that an account ends up listed once, or not at all if it
 * was removed. Each round builds everything anew with restart(), runs part of the load with
 * startLoadAndRun(), makes the change with change() and drains the scheduler before checking. The
 * rounds cover both orders of change and notice, and go on until the load had already finished
 * when the change came.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "accounts/NotifiedFixture.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::NotifiedFixture;

namespace {

// Where in the first load a change reached the controller.
enum class Phase { beforeUsers, betweenHalves, afterLoad };

class NotifiedDuringLoad : public NotifiedFixture {
protected:
    // A fresh machine, directory announcer and controllers for each interleaving.
    void restart(const std::string& name) {
        // The old announcer goes before the machine it was made for is replaced, and the new one
        // is made last. The accounts that build() puts on the machine are therefore not announced,
        // and only the test's own changes reach the controller.
        notifier.reset();
        reset();
        // A folder of its own for each round, so no machine starts from what an earlier round
        // stored.
        MachineBuilder builder(folder.path() / name);
        build(builder);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        notifier = std::make_unique<DirectoryNotifier>(machine);
    }

    // Starts the first load, runs `items` queued items of it, and reports where it is.
    Phase startLoadAndRun(int items) {
        // Must follow restart(): getting the shared controller is the only step before the queue
        // runs, and it is what puts the first load in motion.
        auto& c = AccountsController::shared();
        // Ends early when the queue is empty, so asking for more items than the load has simply
        // means a finished load.
        for (int i = 0; i < items && scheduler.runNext(); ++i) {
        }
        // Users are asked about first: the phase is beforeUsers as long as they are missing,
        // whatever the groups' state.
        if (!c.usersAreLoaded())
            return Phase::beforeUsers;
        return c.groupsAreLoaded() ? Phase::afterLoad : Phase::betweenHalves;
    }

    // The ID is held as a std::int64_t because the controller ignores a value of another type
    // under the same key.
    static Notification notice(const char* name, const char* key, std::int64_t id) {
        return {std::string("com.velmora.") + name, NotificationUserInfo{{key, id}}};
    }

    // The directory changes and its notices arrive, in one order or the other:
    // as the platform posts them (the change first), or with the notices queued
    // first and the change made before they are handled, so the records the load
    // reads may or may not hold it.
    void change(bool noticesFirst, const std::function<void()>& edit,
                const std::vector<Notification>& notices) {
        auto& c = AccountsController::shared();
        // Here the live notifier posts the notices as the edit happens, so the `notices` argument
        // is not used.
        if (!noticesFirst) {
            edit();
            return;
        }
        // The notices are delivered by hand below; a live notifier would post them a second time
        // during the edit. A later call in the same round finds it already gone, which does no
        // harm.
        notifier.reset();
        // Read before the deliveries, because they fill the queue themselves. If it was empty
        // before, running an item would handle the first notice ahead of the edit, which is the
        // order this branch is meant to avoid.
        const bool busy = !scheduler.idle();
        for (const auto& n : notices)
            c.accountDidChangeNotification(n);
        if (busy)
            scheduler.runNext(); // an item queued before the notices, never one of them
        edit();
    }

    // Serves users and groups alike. Returning the number, not just whether there is one, lets a
    // test tell a duplicate row from a single one.
    template <typename T>
    static long count(const std::vector<std::shared_ptr<T>>& list, const std::string& shortName) {
        return std::count_if(list.begin(), list.end(),
                             [&](const auto& entry) { return entry->unixName() == shortName; });
    }
};

TEST_F(NotifiedDuringLoad, AnAccountAddedAtAnyPointIsListedOnceAndGoesWithItsRemoval) {
    std::set<std::pair<bool, Phase>> seen;
    for (const bool noticesFirst : {false, true}) {
        // The bound is only a ceiling: the round that finds the load finished leaves the loop
        // further down.
        for (int items = 0; items < 20; ++items) {
            SCOPED_TRACE(::testing::Message() << (noticesFirst ? "notices first, " : "change first, ")
                                              << items << " items of the load first");
            restart(std::to_string(noticesFirst) + "-" + std::to_string(items));
            const auto phase = startLoadAndRun(items);
            seen.insert({noticesFirst, phase});
            change(noticesFirst,
                   [&] {
                       // dee is an administrator, so one addition has to show up in three lists:
                       // users, administrators and automatic-login candidates.
                       addToMachine("dee", "Dee", 505, /*admin=*/true);
                       machine->addGroup(GroupData{"G-art", "art", "Art", 700, {"bea"}, {}});
                   },
                   {notice("UserWasAddedNotification", "uid", 505),
                    notice("GroupWasAddedNotification", "gid", 700)});
            scheduler.runUntilIdle();

            auto& c = AccountsController::shared();
            auto& cache = AccountsCache::shared();
            EXPECT_EQ(count(c.users.peek(), "dee"), 1) << state(c);
            EXPECT_EQ(count(c.admins.peek(), "dee"), 1) << state(c);
            EXPECT_EQ(count(c.autoLoginUsers.peek(), "dee"), 1) << state(c);
            EXPECT_EQ(count(c.groups.peek(), "art"), 1) << state(c);
            const auto listed = std::find_if(c.users.peek().begin(), c.users.peek().end(),
                                             [](const auto& u) { return u->unixName() == "dee"; });
            ASSERT_NE(listed, c.users.peek().end());
            // Compares the objects. If the load and the notice each made a model for dee, the row
            // could be one and the cached entry the other, and the removal below would miss the
            // row.
            EXPECT_EQ(cache.user(std::int64_t{505}).get(), listed->get())
                << "the row the notifications reach";

            // The load has finished by now, so this removal tests whether whatever the
            // interleaving left behind can still be reached by a notice.
            change(noticesFirst,
                   [&] {
                       machine->removeUser("G-dee");
                       machine->removeGroup("G-art");
                   },
                   {notice("UserWasRemovedNotification", "uid", 505),
                    notice("GroupWasRemovedNotification", "gid", 700)});
            scheduler.runUntilIdle();
            // Counts are never negative, so a sum of 0 means that each of the four lists is free
            // of the account.
            EXPECT_EQ(count(c.users.peek(), "dee") + count(c.admins.peek(), "dee") +
                          count(c.autoLoginUsers.peek(), "dee") + count(c.groups.peek(), "art"),
                      0)
                << state(c);
            EXPECT_FALSE(cache.user(std::int64_t{505}) || cache.user("dee") ||
                         cache.group(std::int64_t{700}));
            // The load was already complete before the change, so more items would only repeat
            // this round.
            if (phase == Phase::afterLoad)
                break;
        }
    }
    // Guards the test itself: if the load were split into items differently, the loops could pass
    // without ever stopping between users and groups. All six pairs of order and phase have to
    // have occurred.
    for (const bool noticesFirst : {false, true}) {
        for (const auto phase : {Phase::beforeUsers, Phase::betweenHalves, Phase::afterLoad})
            EXPECT_TRUE(seen.count({noticesFirst, phase})) << "an interleaving was not reached";
    }
}

TEST_F(NotifiedDuringLoad, AnAccountRemovedAtAnyPointIsNotListed) {
    for (const bool noticesFirst : {false, true}) {
        for (int items = 0; items < 20; ++items) {
            SCOPED_TRACE(::testing::Message() << (noticesFirst ? "notices first, " : "change first, ")
                                              << items << " items of the load first");
            restart("removed-" + std::to_string(noticesFirst) + "-" + std::to_string(items));
            const auto phase = startLoadAndRun(items);
            // Both GUIDs are looked up before the change, while the entries still exist; the
            // removal calls need them.
            const auto bea = machine->userByName("bea")->guid;
            const auto team = machine->groupByName("team")->guid;
            change(noticesFirst,
                   [&] {
                       machine->removeUser(bea);
                       machine->removeGroup(team);
                   },
                   {notice("UserWasRemovedNotification", "uid", 503),
                    notice("GroupWasRemovedNotification", "gid", 600)});
            scheduler.runUntilIdle();
            auto& c = AccountsController::shared();
            // The administrators list is left out because bea is a standard user.
            EXPECT_EQ(count(c.users.peek(), "bea") + count(c.autoLoginUsers.peek(), "bea") +
                          count(c.groups.peek(), "team"),
                      0)
                << state(c);
            // The load may have read bea's record before she was removed, so the cache has to be
            // clear of her as well as the lists.
            EXPECT_FALSE(AccountsCache::shared().user(std::int64_t{503}));
            if (phase == Phase::afterLoad)
                break;
        }
    }
}

} // namespace
