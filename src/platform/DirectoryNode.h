#pragma once
// A directory node as the group lookups take it. The search node searches the
// local node and the network directory the machine is connected to.

#include <memory>

namespace pane {

class DirectoryNode {
public:
    // None when no machine is in use.
    static std::shared_ptr<const DirectoryNode> openSearchNode();
};

} // namespace pane
