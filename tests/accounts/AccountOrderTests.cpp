/*
 * Checks that OrderedAccountList finds the same insertion place as a plain linear walk, whether or
 * not it can take its faster search. walkPlace() is the reference. The random test drives one list
 * through insertions, renames, removals and changes of the logged-in user and guest, and compares
 * the two at each insertion. The small tests after it pin down when knownInOrder() turns false and
 * when it recovers. The fixture installs a machine for the length of a test and makes the users on
 * it.
 */
#include <gtest/gtest.h>

#include <random>

#include "accounts/AccountOrder.h"
#include "core/AccountsCache.h"
#include "platform/AccountAdministration.h"
#include "support/TestSupport.h"

using namespace pane;

namespace {

// The walk as specified, entry by entry.
std::size_t walkPlace(const std::vector<std::shared_ptr<User>>& list, const Account& model, const Account* me,
                      const Account* guest) {
    // For Al and Cy in the list and Bo as the model, Al is passed and Cy stops the walk, giving 1.
    // Equal entries are passed too, so a repeated name lands after the earlier ones. The logged-in
    // user is skipped wherever it stands, the guest ends the walk whatever its name, and an empty
    // list gives 0.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (me && sameAccount(list[i].get(), me))
            continue;
        if (*list[i] > model || (guest && sameAccount(list[i].get(), guest)))
            return i;
    }
    return list.size();
}

class AccountOrder : public ::testing::Test {
protected:
    void SetUp() override {
        machine = std::make_shared<Machine>();
        machine->setRootFolder(folder.path());
        AccountAdministration::setMachine(machine);
    }
    // The machine is installed globally, so it is taken out again; otherwise it would still be in
    // place for the next test.
    void TearDown() override { AccountAdministration::setMachine(nullptr); }

    std::shared_ptr<User> make(const std::string& name) {
        UserData data;
        data.guid = "G" + std::to_string(next);
        data.name = "u" + std::to_string(next);
        // The increment sits in the last use, so one user's GUID, name and uid share a number: the
        // first user is G0, u0 and 1000. Users with equal display names therefore remain different
        // accounts.
        data.uid = 1000 + next++;
        auto user = std::make_shared<User>(UserRecord::make(machine, data));
        user->displayName = name;
        return user;
    }

    pane::testing::TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    int next = 0;
};

// Random insertions, renames, edits made elsewhere and changes of the logged-in
// user and guest: the fast place always equals the walk's.
TEST_F(AccountOrder, PlaceAlwaysEqualsTheWalk) {
    // With only nine names for hundreds of insertions, equal names come up constantly; the pool
    // also mixes letter case, digits, an accent and an empty name.
    const std::vector<std::string> pool{"Ann",   "ann", "Bea",     "user2", "user10",
                                        "Émile", "Zed", "Ann (x)", ""};
    // Several seeds: one sequence can miss the case a broken place gets wrong.
    for (const unsigned seed : {11u, 1u, 2u, 3u, 5u, 8u, 13u, 21u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        Observed<std::vector<std::shared_ptr<User>>, AccountListEqual> field;
        OrderedAccountList<User> order(field);
        std::shared_ptr<User> me, guest;
        std::vector<std::shared_ptr<User>> everyone;
        int checked = 0, searched = 0;

        for (int step = 0; step < 3000; ++step) {
            // Out of a hundred values, 60 insert, 15 rename, 9 remove, 11 change the logged-in
            // user or guest, and 5 clear or replace the list. An empty list always inserts,
            // because several other branches take a remainder by its size.
            const auto action = random() % 100;
            const auto& list = field.peek();
            if (action < 60 || list.empty()) {
                // The controller's insert: me in front, the guest at the end, else the walk.
                auto model = everyone.empty() || random() % 10 != 0 ? make(pool[random() % pool.size()])
                                                                    : everyone[random() % everyone.size()];
                // Removed users stay in here, so a later step can bring one back, list an account
                // twice or choose a guest who is not in the list.
                everyone.push_back(model);
                if (order.knownInOrder(me.get(), guest.get()))
                    ++searched;
                const auto expected = walkPlace(list, *model, me.get(), guest.get());
                const auto actual = order.place(*model, me.get(), guest.get());
                ASSERT_EQ(actual, expected) << "step " << step;
                ++checked;
                // The place is compared for the logged-in user and the guest too, although they
                // then go to the front or the end regardless of it.
                if (me && sameAccount(model.get(), me.get()))
                    order.insert(0, model, me.get(), guest.get());
                else if (guest && sameAccount(model.get(), guest.get()))
                    order.append(model, me.get(), guest.get());
                else
                    order.insert(actual, model, me.get(), guest.get());
            } else if (action < 75) {
                // The rename goes through the model alone, so the order is told nothing and has to
                // notice it by itself.
                list[random() % list.size()]->displayName = pool[random() % pool.size()];
            } else if (action < 80) {
                // This removal edits the field directly, past the order, while the next branch
                // removes through it; the place must be right after either.
                field.modify([&](auto& edited) {
                    edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(random() % edited.size()));
                });
            } else if (action < 84) {
                order.erase(random() % list.size());
            } else if (action < 90) {
                // Only the local variable changes here. The order meets the new user at the next
                // call that takes it as an argument.
                me = random() % 3 == 0 ? nullptr : list[random() % list.size()];
            } else if (action < 95) {
                guest = random() % 3 == 0 ? nullptr : everyone[random() % everyone.size()];
            } else if (action < 97) {
                order.removeAll(me.get(), guest.get());
            } else {
                auto sorted = list;
                // Sorting purely by name leaves the logged-in user and the guest wherever their
                // names fall, an arrangement the insertions above would not aim for.
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const auto& a, const auto& b) { return *a < *b; });
                if (random() % 2 == 0) {
                    order.replaceAll(sorted, me.get(), guest.get());
                } else {
                    // Vouching for the ordered run before the first logged-in or guest entry.
                    std::size_t known = 0;
                    while (known < sorted.size() && !(me && sameAccount(sorted[known].get(), me.get())) &&
                           !(guest && sameAccount(sorted[known].get(), guest.get())))
                        ++known;
                    // The claimed run starts at 0 and has a random length: with known at 4, the
                    // remainder by 5 gives 0 to 4, so the call vouches for none, part or all of
                    // the ordered run, but not for more.
                    order.replaceAll(sorted, 0, random() % (known + 1), me.get(), guest.get());
                }
            }
        }
        // About 60 in a hundred of the 3000 steps insert, some 1800, so this bound leaves room for
        // chance.
        EXPECT_GT(checked, 1500);
        EXPECT_GT(searched, 300);     // the binary search had its share
        EXPECT_LT(searched, checked); // and so had the walk
    }
}

TEST_F(AccountOrder, AnOrderedListIsSearchedAndAnUnorderedOneWalked) {
    Observed<std::vector<std::shared_ptr<User>>, AccountListEqual> field;
    OrderedAccountList<User> order(field);
    // Cy goes to 0, Al to 0 in front of it and Bo to 1 between them, so Al stands at index 0
    // afterwards.
    for (const auto* name : {"Cy", "Al", "Bo"}) {
        auto model = make(name);
        order.insert(order.place(*model, nullptr, nullptr), model, nullptr, nullptr);
    }
    EXPECT_TRUE(order.knownInOrder(nullptr, nullptr));
    field.peek()[0]->displayName = "Zz"; // Al renamed in place
    EXPECT_FALSE(order.knownInOrder(nullptr, nullptr));
    field.peek()[0]->displayName = "Aa";
    EXPECT_TRUE(order.knownInOrder(nullptr, nullptr)); // in order again
    // No model changes here: Aa, Bo, Cy becomes Cy, Bo, Aa through the field alone, and that has
    // to be noticed as well.
    field.modify([](auto& list) { std::swap(list[0], list[2]); });
    EXPECT_FALSE(order.knownInOrder(nullptr, nullptr));
}

// The load hands over its models as they were made, with their positions.
TEST_F(AccountOrder, AnAdoptedListTakesTheGivenOrderAndWatchesEveryModel) {
    Observed<std::vector<std::shared_ptr<User>>, AccountListEqual> field;
    OrderedAccountList<User> order(field);
    const auto cy = make("Cy"), al = make("Al"), bo = make("Bo");
    // The second argument holds indexes into the first in the wanted order: 1, 2, 0 picks al, bo
    // and cy.
    order.adoptInOrder({cy, al, bo}, {1, 2, 0}, 0, nullptr, nullptr);
    EXPECT_EQ(field.peek(), (std::vector{al, bo, cy}));
    ASSERT_TRUE(order.knownInOrder(nullptr, nullptr));
    // A rename of any of them that breaks the order is noticed.
    for (const auto& [model, outOfOrder] : {std::pair{al, "Zz"}, {bo, "Zz"}, {cy, "Aa"}}) {
        const auto name = model->displayName.peek();
        // Al as Zz passes both others, Bo as Zz passes Cy, and Cy as Aa falls before Al. Each name
        // is put back before the next turn, so every model is shown to be watched on its own.
        model->displayName = outOfOrder;
        EXPECT_FALSE(order.knownInOrder(nullptr, nullptr)) << name;
        model->displayName = name;
        EXPECT_TRUE(order.knownInOrder(nullptr, nullptr)) << name;
    }
}

} // namespace
