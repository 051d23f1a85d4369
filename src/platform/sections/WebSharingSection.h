#pragma once
// The machine file's "webSharing" section: each user's web-sharing
// configuration, by the user's GUID, as data (the name and home folder it was
// made for); nothing is served from it.

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct WebSharingSection {
    static constexpr const char* key = "webSharing";

    struct Configuration {
        std::string name;
        std::string home;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };
    std::map<std::string, Configuration> configurations;

    static WebSharingSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const WebSharingSection&, const WebSharingSection&) = default;
};

} // namespace pane
