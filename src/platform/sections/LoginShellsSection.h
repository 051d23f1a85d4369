#pragma once
// The machine file's "loginShells" section: the system's list of valid login
// shells, in order. A machine without it has the usual list.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct LoginShellsSection {
    static constexpr const char* key = "loginShells";

    std::vector<std::string> shells;

    static LoginShellsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const LoginShellsSection&, const LoginShellsSection&) = default;
};

} // namespace pane
