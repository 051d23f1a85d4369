#pragma once
// The directory service's search-policy change trigger: a callback delivered on
// the main queue after each change of the search policy, until the trigger is
// cancelled or dropped.

#include <functional>
#include <memory>

namespace pane {

class SearchPolicyTrigger {
public:
    // Event mask 0xF asks for every kind of change; all search nodes are watched.
    static std::shared_ptr<SearchPolicyTrigger> create(unsigned eventMask, std::function<void()> callback);
    ~SearchPolicyTrigger();
    SearchPolicyTrigger(const SearchPolicyTrigger&) = delete;
    SearchPolicyTrigger& operator=(const SearchPolicyTrigger&) = delete;

    void cancel();
    bool isCancelled() const;

    // Told by the services that change the search policy; safe from any thread.
    static void searchPolicyChanged();
    // How many triggers are live (tests).
    static int liveCount();

    struct State;

private:
    explicit SearchPolicyTrigger(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace pane
