#pragma once
// Large simulated machines for benchmarks and for trying the pane by hand: many
// users and groups with accented and repeated display names, a few
// administrators and groups with members. The same options always make the
// same machine.

#include <memory>

#include "platform/Machine.h"

namespace pane::scale_machine {

struct Options {
    int users = 1'000;
    int groups = 100; // the administrators' group is one of them
};

// Every generated user's password (the file holds only its crypt(3) hash).
inline constexpr const char* password = "scale-demo";

// Throws std::invalid_argument unless there is at least one user and one group.
std::unique_ptr<Machine> make(const Options& options);

} // namespace pane::scale_machine
