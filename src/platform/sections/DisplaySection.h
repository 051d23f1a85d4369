#pragma once
// The machine file's "display" section: the main screen, if there is one.

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct DisplaySection {
    static constexpr const char* key = "display";

    // The main screen's backing scale factor; none without a main screen.
    std::optional<double> backingScale;

    static DisplaySection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const DisplaySection&, const DisplaySection&) = default;
};

} // namespace pane
