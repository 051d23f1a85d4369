#pragma once
// A network user or group that may log in at the login window.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pane {

enum class NetworkAccountType : std::uint8_t { user, group };

struct NetworkAccount {
    std::string id;   // the directory GUID, as the directory writes it
    std::string name; // the full name shown in the list
    std::optional<std::string> posixName;
    NetworkAccountType type = NetworkAccountType::user;

    friend bool operator==(const NetworkAccount&, const NetworkAccount&) = default;
    std::size_t hashValue() const;
};

} // namespace pane

template <> struct std::hash<pane::NetworkAccount> {
    std::size_t operator()(const pane::NetworkAccount& account) const { return account.hashValue(); }
};
