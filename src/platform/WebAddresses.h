#pragma once
// The workspace's opening of a web address, stand-in: the address is kept and
// logged, never fetched. Only https addresses are taken.

#include <string>
#include <vector>

namespace pane {

struct WebAddresses {
    // False when the text is no https address.
    static bool open(const std::string& address);
    static std::vector<std::string> opened();
};

} // namespace pane
