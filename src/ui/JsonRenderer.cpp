/*
 * Writes nodes and a host's layers as JSON text through a JsonWriter. writeTree opens the outer
 * object and calls writeNode for each layer; writeNode writes a node's properties and then
 * recurses through its child slots. Many members are left out when they hold their default, so a
 * reader has to take a missing member as that default. The toJson functions run the same writers
 * and parse the text into a JSON value.
 */
#include "ui/JsonRenderer.h"

#include <nlohmann/json.hpp>

#include "ui/JsonWriter.h"

#include "ui/Undo.h"

namespace pane::ui {

namespace {

// Turns each three bytes into four characters of six bits. A rest of one or two bytes is filled up
// with zero bits and padded with "=": 0x4D 0x61 gives "TWE=" and 0x4D alone gives "TQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The division comes first and rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i < bytes.size()) {
        unsigned n = unsigned{bytes[i]} << 16;
        if (i + 1 < bytes.size())
            n |= unsigned{bytes[i + 1]} << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The type of bytes a browser draws, by their first bytes; "" for any other.
std::string drawableType(const ImageContent& image) {
    // The minimum of four bytes lets the tests below read up to b[3]. Data over 512 KiB gets no
    // type either, which keeps it from being written inline; exactly 512 KiB still passes.
    if (!image.data || image.data->size() > 512 * 1024 || image.data->size() < 4)
        return {};
    const auto& b = *image.data;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return "image/jpeg";
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return "image/png";
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return "image/gif";
    return {};
}

// Placements without a name of their own become "automatic". A node that really is automatic gets
// no placement member at all.
const char* placementName(ToolbarPlacement placement) {
    switch (placement) {
    case ToolbarPlacement::cancellationAction:
        return "cancellation";
    case ToolbarPlacement::confirmationAction:
        return "confirmation";
    default:
        return "automatic";
    }
}

} // namespace

// Writes members only, so the caller must have opened an object, as writeNode does. The same holds
// for writeOwnProperties.
void writeProperties(JsonWriter& out, const Node& node) {
    out.member("path", node.path);
    writeOwnProperties(out, node);
}

void writeOwnProperties(JsonWriter& out, const Node& node) {
    // An embedded view is reported as a plain group, so a reader doesn't see the boundary between
    // views.
    out.member("role", node.role == Role::view ? "group" : roleName(node.role));
    if (!node.text.empty())
        out.member("text", node.text);
    const std::string title = titleOf(node);
    if (!title.empty())
        out.member("title", title);
    // Taken from enabled and not from the disabled field that a picker option sets, so enabled
    // must be settled before the node is written.
    if (!node.enabled)
        out.member("disabled", true);
    if (!node.help.empty())
        out.member("help", node.help);
    if (!node.identifier.empty())
        out.member("identifier", node.identifier);
    if (!node.accessibilityLabel.empty())
        out.member("accessibilityLabel", node.accessibilityLabel);
    if (node.errorLine) {
        out.member("error", true);
        if (!node.errorField.empty())
            out.member("errorField", node.errorField);
    }
    if (node.color)
        out.member("color", colorName(*node.color));
    if (node.font)
        out.member("font", fontName(*node.font));
    if (!node.style.empty())
        out.member("style", node.style);
    if (!node.layout.empty()) {
        out.key("layout").beginObject();
        for (const auto& [name, value] : node.layout)
            out.member(name, value);
        out.endObject();
    }
    if (node.labelsHidden)
        out.member("labelsHidden", true);
    if (node.window)
        out.member("window", node.window);
    switch (node.role) {
    case Role::toggle:
        out.member("isOn", node.isOn);
        break;
    // The order of these cases matters: a text field writes its value and falls through to prompt
    // and focused, while a secure field enters below the value.
    case Role::textField:
        out.member("value", node.value);
        [[fallthrough]];
    case Role::secureField: // its value stays here
        out.member("prompt", node.prompt);
        out.member("focused", node.focused);
        break;
    case Role::option:
    case Role::row:
        out.member("selected", node.selected);
        break;
    case Role::progress:
        // No progress member means indeterminate; a fraction of 0 is still written.
        if (node.progressValue)
            out.member("progress", *node.progressValue);
        break;
    case Role::image:
        if (!node.symbol.empty())
            out.member("symbol", node.symbol);
        if (node.image) {
            // Pixels win over the name. Without a drawable type or a name neither member is
            // written, but the width and height still are if known.
            if (const auto type = drawableType(*node.image); !type.empty())
                out.member("src", "data:" + type + ";base64," + base64(*node.image->data));
            else if (!node.image->name.empty())
                out.member("imageName", node.image->name); // a platform image without pixels here
            if (node.image->width)
                out.member("width", *node.image->width);
            if (node.image->height)
                out.member("height", *node.image->height);
        }
        break;
    default:
        break;
    }
    // Rows of a list or table built without a selection have no action, so they don't get this
    // member.
    if (node.role == Role::row && node.action)
        out.member("selectable", true);
    if (node.buttonRole != ButtonRole::none)
        out.member("buttonRole", node.buttonRole == ButtonRole::destructive ? "destructive" : "cancel");
    if (node.shortcut) {
        out.key("shortcut").beginObject();
        out.member("key", node.shortcut->key);
        // Modifiers are a bit mask, and each of the four is written even when false. Command with
        // shift gives true for those two and false for option and control.
        out.member("command", (node.shortcut->modifiers & command) != 0);
        out.member("shift", (node.shortcut->modifiers & shift) != 0);
        out.member("option", (node.shortcut->modifiers & option) != 0);
        out.member("control", (node.shortcut->modifiers & control) != 0);
        out.member("description", node.shortcut->description());
        out.endObject();
    }
    if (node.placement != ToolbarPlacement::automatic)
        out.member("placement", placementName(node.placement));
    if (node.onHover)
        out.member("hoverable", true);
}

// Pairs the JSON name of a slot with a pointer to the Node member, so writeNode can treat the
// slots alike. The order here is the order in the output. A new slot needs an entry here and a
// larger slotCount.
const std::array<NodeSlot, slotCount>& nodeSlots() {
    static const std::array<NodeSlot, slotCount> slots{{{"children", &Node::children},
                                                        {"label", &Node::label},
                                                        {"header", &Node::header},
                                                        {"footer", &Node::footer},
                                                        {"overlays", &Node::overlays},
                                                        {"accessories", &Node::accessories},
                                                        {"contextMenu", &Node::contextMenu},
                                                        {"toolbar", &Node::toolbar}}};
    return slots;
}

// Writes what the slots hold at this moment: it neither runs a deferred row's function nor asks an
// embedded view for its body. A hidden child is left out together with its subtree.
void writeNode(JsonWriter& out, const Node& node) {
    out.beginObject();
    writeProperties(out, node);
    for (const auto& slot : nodeSlots()) {
        const auto& nodes = node.*slot.member;
        // This counts hidden nodes too, so a slot with nothing but hidden nodes is written as an
        // empty array.
        if (nodes.empty())
            continue;
        out.key(slot.name).beginArray();
        for (const auto& child : nodes)
            if (child && !child->hidden)
                writeNode(out, *child);
        out.endArray();
    }
    out.endObject();
}

void writeTree(JsonWriter& out, const ViewHost& host) {
    out.beginObject();
    out.member("revision", host.revision());
    out.key("layers").beginArray();
    // Layers are written without the null and hidden tests that writeNode makes for children, so
    // each pointer must be set.
    for (const auto& layer : host.layers())
        writeNode(out, *layer);
    out.endArray();
    writeUndo(out, host);
    out.endObject();
}

// Needs an open object. The key is written in both cases, with null when there is no undo proxy or
// nothing to undo.
void writeUndo(JsonWriter& out, const ViewHost& host) {
    const auto& undo = host.undoProxy();
    out.key("undo");
    if (undo && undo->canUndo())
        out.value(undo->undoActionName());
    else
        out.null();
}

// Parsing throws if the writer's text isn't valid JSON.
nlohmann::json toJson(const Node& node) {
    std::string text;
    JsonWriter out(text);
    writeNode(out, node);
    return nlohmann::json::parse(text);
}

nlohmann::json toJson(const ViewHost& host) {
    std::string text;
    JsonWriter out(text);
    writeTree(out, host);
    return nlohmann::json::parse(text);
}

} // namespace pane::ui
