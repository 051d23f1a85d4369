#pragma once
// The rows of the advanced-options sheets: a login shell, a linked online-
// account name and an alias, with the equalities the edit model compares
// them by.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Observation.h"
#include "foundation/UUID.h"

namespace pane {

// A login shell; every shell the model makes has `id` equal to `path`.
struct Shell {
    std::string id;
    std::string path;
    friend bool operator==(const Shell&, const Shell&) = default;
    std::size_t hashValue() const;
};

// A linked online-account name. Two rows are equal by `email` alone, whatever
// their ids, so a row equals its baseline copy.
class VelmoraID {
public:
    explicit VelmoraID(std::string address) : email(std::move(address)) {}
    VelmoraID(const VelmoraID&) = delete;
    VelmoraID& operator=(const VelmoraID&) = delete;

    const UUID id = UUID::random();
    Observed<std::string> email;

    friend bool operator==(const VelmoraID& a, const VelmoraID& b) {
        return a.email.peek() == b.email.peek();
    }
    std::size_t hashValue() const { return std::hash<std::string>{}(email.peek()); }
};

// An alias: a further record name. A stored alias's `id` is its value
// identifier in the record; one added in the sheet has a negative id.
class Alias {
public:
    Alias(std::int64_t identifier, std::string text) : id(identifier), value(std::move(text)) {}
    Alias(const Alias&) = delete;
    Alias& operator=(const Alias&) = delete;

    const std::int64_t id;
    Observed<std::string> value;

    friend bool operator==(const Alias& a, const Alias& b) {
        return a.id == b.id && a.value.peek() == b.value.peek();
    }
    std::size_t hashValue() const;
};

using VelmoraIDRef = std::shared_ptr<VelmoraID>;
using AliasRef = std::shared_ptr<Alias>;

// Lists of shared rows compared row by row with the rows' own equality.
struct RowListEqual {
    template <typename T>
    bool operator()(const std::vector<std::shared_ptr<T>>& a,
                    const std::vector<std::shared_ptr<T>>& b) const {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(*a[i] == *b[i]))
                return false;
        return true;
    }
};

} // namespace pane
