#pragma once
// The display names a list's accounts show, with how many show each: while no
// name is shown twice, a change of one account's name can only repeat that
// name, so only its holders need looking at.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/HashTables.h"

namespace pane {

class ShownNames {
public:
    bool contains(const std::string& name) const { return holders_.contains(name); }
    std::uint32_t holders(const std::string& name) const {
        const auto found = holders_.find(name);
        return found == holders_.end() ? 0 : found->second;
    }
    // Accounts counted, and whether some name is counted more than once.
    std::size_t accounts() const { return accounts_; }
    bool repeats() const { return repeated_ > 0; }

    // The name's holders with this one.
    std::uint32_t add(const std::string& name) {
        const auto count = ++holders_[name];
        if (count == 2)
            ++repeated_;
        ++accounts_;
        return count;
    }
    void remove(const std::string& name) {
        const auto found = holders_.find(name);
        if (found == holders_.end())
            return;
        if (found->second-- == 2)
            --repeated_;
        if (found->second == 0)
            holders_.erase(found);
        --accounts_;
    }
    void clear() {
        holders_.clear();
        repeated_ = 0;
        accounts_ = 0;
    }
    void reserve(std::size_t count) { holders_.reserve(count); }

private:
    HashMap<std::string, std::uint32_t> holders_;
    std::size_t repeated_ = 0; // names with two holders or more
    std::size_t accounts_ = 0;
};

} // namespace pane
