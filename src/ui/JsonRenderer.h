#pragma once
// The window's renderer: the rendered tree as JSON for the page that draws it.
// Hidden nodes are left out; a secure field's value never is written.

#include <array>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/ViewHost.h"

namespace pane::ui {

class JsonWriter;

// A node's slots, in the order they are written.
struct NodeSlot {
    const char* name;
    NodeList Node::*member;
};
constexpr std::size_t slotCount = 8;
const std::array<NodeSlot, slotCount>& nodeSlots(); // [0] is "children"

// A node's own members (everything but its slots), inside an open object.
void writeProperties(JsonWriter& out, const Node& node);
// The same without the path.
void writeOwnProperties(JsonWriter& out, const Node& node);
void writeNode(JsonWriter& out, const Node& node);
// {"revision", "layers", "undo"}
void writeTree(JsonWriter& out, const ViewHost& host);
void writeUndo(JsonWriter& out, const ViewHost& host);

nlohmann::json toJson(const ViewHost& host);
nlohmann::json toJson(const Node& node);

} // namespace pane::ui
