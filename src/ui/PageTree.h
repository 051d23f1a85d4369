#pragma once
// What one page is shown of the rendered tree, and the patch from what it had.
//
// A page gets the rendered layers projected for its viewport: a list or
// section with many rows carries only the rows the page asked for (and a few
// around them), with the count of all rows and an estimated row height so the
// page can size its scroll bar. Nodes are written once and shared between
// projections while the rendered node stays the same, so a patch between two
// projections only looks at what changed.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/JsonRenderer.h"
#include "ui/Node.h"

namespace pane::ui {

class JsonWriter;

struct PageNode;
using PageRef = std::shared_ptr<const PageNode>;

struct PageNode {
    std::string path;
    Role role = Role::group;
    std::string properties; // the node's own JSON members, without braces
    std::array<std::vector<PageRef>, slotCount> slots;
    // A lazy container: slots[0] holds rows [first, first + size) of `total`.
    bool lazy = false;
    std::size_t first = 0;
    std::size_t total = 0;
    double estimate = 0;    // a row's height in points, until the page measures one
    bool holdsLazy = false; // this node or one inside it is lazy
};

// The rows a page asked for: a lazy container's path → [first, last).
using Viewport = std::map<std::string, std::pair<std::size_t, std::size_t>>;

// What the host rendered, handed to the page server as one immutable value.
struct Frame {
    std::uint64_t revision = 0;
    std::vector<NodeRef> layers;
    std::string undo; // JSON: the undo item's name, or null
};
Frame frameOf(const ViewHost& host);

struct PageTree {
    std::uint64_t revision = 0;
    std::vector<PageRef> layers;
    std::string undo = "null";
};

// Containers with more rows than this are lazy; a page that asked for nothing
// gets the first `defaultRows`, and `margin` rows around what it asked for.
constexpr std::size_t lazyThreshold = 100;
constexpr std::size_t defaultRows = 60;
constexpr std::size_t margin = 20;

// Safe on any thread: rendered nodes are immutable, and what is cached on them
// is guarded here.
PageTree project(const Frame& frame, const Viewport& viewport);

// The node with its full path; the nodes inside it carry theirs after their
// parent's path and a slash, as "sub" instead of "path".
void writePageNode(JsonWriter& out, const PageNode& node);
// {"revision","layers","undo"}
void writePageTree(JsonWriter& out, const PageTree& tree);
// The patch from `before` to `after`, as a JSON array of operations:
//   {"op":"replace","path","node"}            the node and all inside it
//   {"op":"insert","parent","before","node"}  into the parent's children, before a sibling (null: last)
//   {"op":"move","path","before"}             among its siblings
//   {"op":"remove","path"}
//   {"op":"rows","path","first","total","estimate"} a lazy container's window of rows
// The layers are the children of the parent "".
void writePatch(JsonWriter& out, const PageTree& before, const PageTree& after);

} // namespace pane::ui
