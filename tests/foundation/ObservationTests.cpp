/*
 * Checks when an observed value tells its listeners about a change. A counter or subscription
 * hears each notification, while tracking notes which values a block reads and fires once for the
 * first change among them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Observation.h"

using namespace pane;

TEST(Observed, EqualWriteStoresWithoutNotifying) {
    Observed<std::string> name{"ana"};
    NotificationCounter counter(name);
    name = "ana";
    EXPECT_EQ(counter.count(), 0);
    name = "ben";
    EXPECT_EQ(counter.count(), 1);
    EXPECT_EQ(name.get(), "ben");
}

TEST(Observed, InPlaceEditAlwaysNotifies) {
    Observed<std::vector<int>> list;
    NotificationCounter counter(list);
    // Clearing an empty list changes nothing, yet it counts: modify() does not compare before and
    // after.
    list.modify([](auto& items) { items.clear(); });
    list.modify([](auto& items) { items.push_back(1); });
    EXPECT_EQ(counter.count(), 2);
    // Assignment does compare, and the list already holds 1, so the count stays at 2.
    list = std::vector<int>{1};
    EXPECT_EQ(counter.count(), 2);
}

TEST(Observed, TrackingFiresOnceAndOnlyForWhatWasRead) {
    Observed<int> read{1};
    Observed<int> unread{1};
    int fired = 0;
    withObservationTracking([&] { (void)read.get(); }, [&] { ++fired; });
    unread = 2;
    EXPECT_EQ(fired, 0);
    read = 2;
    // The tracker was used up by the write before; hearing more would take a new tracking call.
    read = 3;
    EXPECT_EQ(fired, 1);
}

TEST(Observed, TrackerFiresOnceAcrossSeveralFieldsAndCanBeCancelled) {
    Observed<int> a{0}, b{0};
    int fired = 0;
    withObservationTracking([&] { (void)a.get(), (void)b.get(); }, [&] { ++fired; });
    a = 1;
    b = 1;
    EXPECT_EQ(fired, 1);

    auto tracker = withObservationTracking([&] { (void)a.get(); }, [&] { ++fired; });
    // Cancelled before the write, so the count stays at the 1 from the first tracker.
    tracker->cancel();
    a = 2;
    EXPECT_EQ(fired, 1);
}

TEST(Observed, PeekAndSilentWritesAreInvisible) {
    Observed<int> value{0};
    NotificationCounter counter(value);
    int fired = 0;
    withObservationTracking([&] { (void)value.peek(); }, [&] { ++fired; });
    // Reaches neither listener; the plain write of 6 after it gives the counter its single
    // notification.
    value.setSilently(5);
    value = 6;
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(counter.count(), 1);
}

TEST(Observed, RegistrarHearsEveryFieldOfItsObject) {
    ObservationRegistrar registrar;
    Observed<int> a{0, &registrar};
    Observed<bool> b{false, &registrar};
    int changes = 0;
    auto subscription =
        ObservationSubscription(&registrar.point(), registrar.point().subscribe([&] { ++changes; }));
    a = 1;
    // Equal to the stored value, so only the writes to a and the later true are counted.
    b = false;
    b = true;
    EXPECT_EQ(changes, 2);
}
