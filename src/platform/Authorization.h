#pragma once
// The authorization services' stand-in. An authorization is what an
// authenticated operation hands back: the rights granted and the named items
// ("username", "password", "uid") of the administrator who authenticated.
// Nothing is granted without one: there is no default right.

#include <map>
#include <string>
#include <vector>

#include "foundation/Secret.h"

namespace pane {

namespace authorization_status {
inline constexpr int success = 0;
inline constexpr int denied = -60005;
inline constexpr int canceled = -60006;
inline constexpr int interactionNotAllowed = -60007;
inline constexpr int internal = -60008;
} // namespace authorization_status

class Authorization {
public:
    Authorization(std::vector<std::string> rights, std::map<std::string, std::vector<Secret>> items,
                  bool hasReference = true)
        : rights_(std::move(rights)), items_(std::move(items)), hasReference_(hasReference) {}

    // Copies the items under a tag; the status is 0 on success.
    int copyInfo(const std::string& tag, std::vector<Secret>& items) const;
    bool hasReference() const { return hasReference_; }
    bool grants(const std::string& right) const;
    const std::vector<std::string>& rights() const { return rights_; }

private:
    std::vector<std::string> rights_;
    std::map<std::string, std::vector<Secret>> items_;
    bool hasReference_;
};

} // namespace pane
