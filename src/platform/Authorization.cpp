/*
 * Answers questions about an authorization's items and rights, giving out neither unless
 * hasReference_ is set.
 */
#include "platform/Authorization.h"

#include <algorithm>

namespace pane {

int Authorization::copyInfo(const std::string& tag, std::vector<Secret>& items) const {
    items.clear();
    if (!hasReference_)
        return authorization_status::internal;
    // An unknown tag is no error: the call succeeds and items stays empty.
    if (auto it = items_.find(tag); it != items_.end())
        items = it->second;
    return authorization_status::success;
}

bool Authorization::grants(const std::string& right) const {
    return hasReference_ && std::find(rights_.begin(), rights_.end(), right) != rights_.end();
}

} // namespace pane
