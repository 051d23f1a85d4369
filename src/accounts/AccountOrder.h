#pragma once
// The insertion walk of the account lists, made fast.
//
// The walk puts a model into a list by passing over the entries that are the
// logged-in user and stopping at the first entry that sorts after the model or
// is the guest. A list built by that walk is, between its leading logged-in
// entries and its first guest entry, in account order; while that is known, a
// binary search finds the very place the walk would. Anything that could break
// the knowledge (an edit of the list made elsewhere, a new display name of a
// listed model, another logged-in user or guest) is noticed, and the next call
// checks the order again, doing the plain walk when the list is out of order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/Account.h"
#include "foundation/HashTables.h"
#include "foundation/Observation.h"

namespace pane {

template <typename T> class OrderedAccountList;

// The display-name watches of the lists that share them: one subscription per
// model, however many of the lists hold it, telling each list that watches it.
// Outlives the lists that use it.
template <typename T> class AccountRenameWatches {
public:
    AccountRenameWatches() = default;
    AccountRenameWatches(const AccountRenameWatches&) = delete;
    AccountRenameWatches& operator=(const AccountRenameWatches&) = delete;

private:
    friend class OrderedAccountList<T>;
    using Holders = std::uint32_t;

    struct Watch {
        std::shared_ptr<T> model; // keeps the field the subscription points into alive
        ObservationSubscription subscription;
        Holders holders = 0;
    };

    Holders join(OrderedAccountList<T>* list) {
        lists_.push_back(list);
        return Holders{1} << (lists_.size() - 1);
    }
    void leave(Holders list) {
        drop(list, [](const Account*) { return true; });
        for (auto& joined : lists_) {
            if (joined && joined->watchBit_ == list)
                joined = nullptr;
        }
    }

    // Whether the list did not watch the model before.
    bool watch(const std::shared_ptr<T>& model, Holders list) {
        const Account* key = model.get();
        const auto [entry, added] = watches_.try_emplace(key);
        auto& watch = entry->second;
        if (watch.holders & list)
            return false;
        watch.holders |= list;
        if (added) {
            watch.model = model;
            watch.subscription = model->displayName.subscribe([this, key] { renamed(key); });
        }
        return true;
    }

    // Stops the list's watches of the models `gone` picks; the count stopped.
    template <typename Gone> std::size_t drop(Holders list, Gone gone) {
        std::size_t dropped = 0;
        for (auto it = watches_.begin(); it != watches_.end();) {
            auto& watch = it->second;
            if (!(watch.holders & list) || !gone(it->first)) {
                ++it;
                continue;
            }
            watch.holders &= ~list;
            ++dropped;
            if (watch.holders == 0)
                watches_.erase(it++);
            else
                ++it;
        }
        return dropped;
    }

    void renamed(const Account* key) {
        const auto found = watches_.find(key);
        if (found == watches_.end())
            return;
        const auto holders = found->second.holders;
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            if (lists_[i] && (holders & (Holders{1} << i)))
                lists_[i]->noteRenamed(key);
        }
    }

    HashMap<const Account*, Watch> watches_;
    std::vector<OrderedAccountList<T>*> lists_;
};

template <typename T> class OrderedAccountList {
public:
    using Field = Observed<std::vector<std::shared_ptr<T>>, AccountListEqual>;

    explicit OrderedAccountList(Field& field)
        : OrderedAccountList(field, std::make_unique<AccountRenameWatches<T>>()) {}
    // Shares the watches of the models' display names with the other lists of `watches`.
    OrderedAccountList(Field& field, AccountRenameWatches<T>& watches) : OrderedAccountList(field, nullptr) {
        watches_ = &watches;
        watchBit_ = watches_->join(this);
    }
    ~OrderedAccountList() {
        if (watches_)
            watches_->leave(watchBit_);
    }
    OrderedAccountList(const OrderedAccountList&) = delete;
    OrderedAccountList& operator=(const OrderedAccountList&) = delete;

    // The index at which the walk inserts `model`.
    std::size_t place(const Account& model, const Account* me, const Account* guest) {
        refresh(me, guest);
        const auto& list = field_.peek();
        if (state_ == State::sorted) {
            auto first = list.begin() + static_cast<std::ptrdiff_t>(start_);
            auto last = list.begin() + static_cast<std::ptrdiff_t>(end_);
            auto at = std::upper_bound(
                first, last, model,
                [](const Account& value, const std::shared_ptr<T>& entry) { return *entry > value; });
            return static_cast<std::size_t>(at - list.begin());
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (me && sameAccount(list[i].get(), me))
                continue;
            if (*list[i] > model)
                return i;
            if (guest && sameAccount(list[i].get(), guest))
                return i;
        }
        return list.size();
    }

    // Inserts through the list's in-place edit (observers are told).
    void insert(std::size_t index, std::shared_ptr<T> model, const Account* me, const Account* guest) {
        refresh(me, guest);
        const Account* added = model.get();
        edit([&](auto& list) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(model));
        });
        watch(field_.peek()[index]);
        if (state_ == State::sorted)
            learnInsertion(index, *added, me, guest);
    }
    void append(std::shared_ptr<T> model, const Account* me, const Account* guest) {
        insert(field_.peek().size(), std::move(model), me, guest);
    }
    void erase(std::size_t index) {
        edit([&](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(index)); });
        if (state_ != State::sorted)
            return;
        if (index < start_) {
            --start_;
            --end_;
        } else if (index < end_) {
            --end_;
        } else if (index == end_ && end_ < field_.peek().size()) {
            // The guest entry that ended the ordered part is gone, and the walk now
            // goes on into entries never checked.
            state_ = State::unknown;
        }
    }
    void removeAll(const Account* me, const Account* guest) {
        edit([](auto& list) { list.clear(); });
        if (watched_ > 0)
            watches_->drop(watchBit_, [](const Account*) { return true; });
        watched_ = 0;
        renamed_.clear();
        remember(me, guest);
        state_ = State::sorted;
        start_ = end_ = 0;
    }
    // Replaces the whole list in one in-place edit, then checks its order.
    void replaceAll(std::vector<std::shared_ptr<T>> entries, const Account* me, const Account* guest) {
        replaceAll(std::move(entries), 0, 0, me, guest);
    }
    // The same, for entries whose first `known` the caller vouches for: `front`
    // logged-in entries, then entries in account order with no logged-in or
    // guest entry among them. Only the rest is checked.
    void replaceAll(std::vector<std::shared_ptr<T>> entries, std::size_t front, std::size_t known,
                    const Account* me, const Account* guest) {
        edit([&](auto& list) { list = std::move(entries); });
        remember(me, guest);
        watchAll();
        scan([](std::size_t) { return false; }, front, known);
    }

    // Replaces the whole list with the models `arrived` put in `order` (their
    // positions, in walk order): `front` entries that are the logged-in user,
    // then entries in account order with no logged-in or guest entry among them.
    // The models are watched in the order they arrived, which is the order they
    // were made in and lie in memory; in walk order each would be a cache miss.
    void adoptInOrder(std::vector<std::shared_ptr<T>> arrived, const std::vector<std::size_t>& order,
                      std::size_t front, const Account* me, const Account* guest) {
        watchAll(arrived);
        std::vector<std::shared_ptr<T>> entries;
        entries.reserve(order.size());
        for (const auto index : order)
            entries.push_back(std::move(arrived[index]));
        edit([&](auto& list) { list = std::move(entries); });
        remember(me, guest);
        state_ = State::sorted;
        start_ = front;
        end_ = field_.peek().size();
    }

    // For a change the list cannot see (a model's short name): check again next time.
    void invalidate() { state_ = State::unknown; }

    // The bounds of the ordered part, when the list is known in order under these
    // references now (never checks the whole list to find out).
    bool orderedRange(const Account* me, const Account* guest, std::size_t& start, std::size_t& end) {
        if (state_ != State::sorted || !sameReferences(me, guest))
            return false;
        if (!renamed_.empty())
            checkRenamed();
        if (state_ != State::sorted)
            return false;
        start = start_;
        end = end_;
        return true;
    }

    // For tests: whether the next place() can use the binary search.
    bool knownInOrder(const Account* me, const Account* guest) {
        refresh(me, guest);
        return state_ == State::sorted;
    }

private:
    friend class AccountRenameWatches<T>;
    enum class State { unknown, sorted, unsorted };

    OrderedAccountList(Field& field, std::unique_ptr<AccountRenameWatches<T>> ownWatches)
        : field_(field), ownWatches_(std::move(ownWatches)) {
        fieldSubscription_ = field_.subscribe([this] {
            if (!editing_)
                state_ = State::unknown;
        });
        if (ownWatches_) {
            watches_ = ownWatches_.get();
            watchBit_ = watches_->join(this);
        }
    }

    template <typename F> void edit(F&& change) {
        editing_ = true;
        field_.modify(std::forward<F>(change));
        editing_ = false;
    }

    // A listed model's display name decides its place: a new one is checked later.
    void watch(const std::shared_ptr<T>& model) {
        if (watches_->watch(model, watchBit_))
            ++watched_;
    }
    void noteRenamed(const Account* key) {
        renamed_.push_back(key);
        if (state_ == State::unsorted)
            state_ = State::unknown;
    }

    void remember(const Account* me, const Account* guest) {
        me_ = me;
        guest_ = guest;
        meRecord_ = me ? me->record() : nullptr;
        guestRecord_ = guest ? guest->record() : nullptr;
    }
    bool sameReferences(const Account* me, const Account* guest) const {
        if (me != me_ || guest != guest_)
            return false;
        const auto meRecord = me ? me->record() : nullptr;
        const auto guestRecord = guest ? guest->record() : nullptr;
        return meRecord == meRecord_ && guestRecord == guestRecord_;
    }

    void refresh(const Account* me, const Account* guest) {
        if (!sameReferences(me, guest)) {
            const bool wasSorted = state_ == State::sorted;
            const auto oldStart = start_, oldEnd = end_;
            remember(me, guest);
            if (wasSorted)
                recheck(oldStart, oldEnd);
            else
                state_ = State::unknown;
        }
        if (state_ == State::sorted && !renamed_.empty())
            checkRenamed();
        if (state_ == State::unknown)
            verify();
    }

    bool isMe(const Account* entry) const { return me_ && sameAccount(entry, me_); }
    bool isGuest(const Account* entry) const { return guest_ && sameAccount(entry, guest_); }

    // Finds the bounds anew and compares the neighbours that `known(i)` does not
    // vouch for; the result is sorted or unsorted. The first `trusted` entries are
    // vouched for as in replaceAll: `trustedFront` logged-in ones, then ordered ones.
    template <typename Known> void scan(Known known, std::size_t trustedFront = 0, std::size_t trusted = 0) {
        const auto& list = field_.peek();
        std::size_t start = trustedFront;
        if (start == trusted) {
            while (start < list.size() && isMe(list[start].get()))
                ++start;
        }
        std::size_t end = list.size();
        bool inOrder = true;
        for (std::size_t i = std::max(start, trusted); i < list.size(); ++i) {
            // The walk passes over the logged-in user before it looks for the
            // guest, also where both are one account.
            if (isMe(list[i].get())) {
                inOrder = false;
                break;
            }
            if (isGuest(list[i].get())) {
                end = i;
                break;
            }
            if (i > start && !known(i) && *list[i - 1] > *list[i]) {
                inOrder = false;
                break;
            }
        }
        start_ = start;
        end_ = end;
        state_ = inOrder ? State::sorted : State::unsorted;
    }

    // Drops the models that left the list and watches those that came.
    void watchAll() { watchAll(field_.peek()); }
    // The same for a list that will hold `models` (in any order).
    void watchAll(const std::vector<std::shared_ptr<T>>& models) {
        if (watched_ > 0) {
            HashSet<const Account*> present;
            present.reserve(models.size());
            for (const auto& entry : models)
                present.insert(entry.get());
            watched_ -=
                watches_->drop(watchBit_, [&](const Account* model) { return !present.contains(model); });
        }
        watches_->watches_.reserve(std::max(watches_->watches_.size(), models.size()));
        for (const auto& entry : models)
            watch(entry);
        renamed_.clear();
    }

    void verify() {
        watchAll();
        scan([](std::size_t) { return false; });
    }

    // The same list under another logged-in user or guest: only the neighbours
    // outside the old bounds need comparing.
    void recheck(std::size_t oldStart, std::size_t oldEnd) {
        scan([&](std::size_t i) { return i - 1 >= oldStart && i < oldEnd; });
        if (state_ == State::sorted && !renamed_.empty())
            checkRenamed();
    }

    void checkRenamed() {
        const HashSet<const Account*> renamed(renamed_.begin(), renamed_.end());
        renamed_.clear();
        const auto& list = field_.peek();
        for (std::size_t i = start_; i < end_; ++i) {
            if (!renamed.contains(list[i].get()))
                continue;
            if ((i > start_ && *list[i - 1] > *list[i]) || (i + 1 < end_ && *list[i] > *list[i + 1])) {
                state_ = State::unsorted;
                return;
            }
        }
    }

    void learnInsertion(std::size_t index, const Account& added, const Account* me, const Account* guest) {
        const auto& list = field_.peek();
        if (me && sameAccount(&added, me)) {
            if (index <= start_) {
                ++start_;
                ++end_;
            } else if (index <= end_) {
                state_ = State::unsorted;
            }
            return;
        }
        if (guest && sameAccount(&added, guest)) {
            if (index < start_)
                state_ = State::unsorted;
            else if (index <= end_)
                end_ = index;
            return;
        }
        if (index > end_)
            return; // after the first guest entry: the walk never looks there
        if (index < start_) {
            state_ = State::unsorted;
            return;
        }
        ++end_;
        if ((index > start_ && *list[index - 1] > added) || (index + 1 < end_ && added > *list[index + 1]))
            state_ = State::unsorted;
    }

    Field& field_;
    ObservationSubscription fieldSubscription_;
    bool editing_ = false;
    State state_ = State::unknown;
    // While sorted: [start_, end_) is in order, the entries before start_ are the
    // logged-in user, and end_ is the first guest entry (or the end).
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    const Account* me_ = nullptr;
    const Account* guest_ = nullptr;
    DirectoryRecordRef meRecord_;
    DirectoryRecordRef guestRecord_;
    std::unique_ptr<AccountRenameWatches<T>> ownWatches_;
    AccountRenameWatches<T>* watches_ = nullptr;
    typename AccountRenameWatches<T>::Holders watchBit_ = 0;
    std::size_t watched_ = 0; // the models this list watches
    std::vector<const Account*> renamed_;
};

} // namespace pane
