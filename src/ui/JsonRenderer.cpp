#include "ui/JsonRenderer.h"

#include <nlohmann/json.hpp>

#include "ui/Undo.h"

namespace pane::ui {

namespace {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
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

nlohmann::json slot(const std::vector<NodeRef>& nodes) {
    auto list = nlohmann::json::array();
    for (const auto& node : nodes)
        if (node && !node->hidden)
            list.push_back(toJson(*node));
    return list;
}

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

nlohmann::json toJson(const Node& node) {
    nlohmann::json json;
    json["path"] = node.path;
    json["role"] = node.role == Role::view ? "group" : roleName(node.role);
    if (!node.text.empty())
        json["text"] = node.text;
    const std::string title = titleOf(node);
    if (!title.empty())
        json["title"] = title;
    if (!node.enabled)
        json["disabled"] = true;
    if (!node.help.empty())
        json["help"] = node.help;
    if (!node.identifier.empty())
        json["identifier"] = node.identifier;
    if (!node.accessibilityLabel.empty())
        json["accessibilityLabel"] = node.accessibilityLabel;
    if (node.errorLine) {
        json["error"] = true;
        if (!node.errorField.empty())
            json["errorField"] = node.errorField;
    }
    if (node.color)
        json["color"] = colorName(*node.color);
    if (node.font)
        json["font"] = fontName(*node.font);
    if (!node.style.empty())
        json["style"] = node.style;
    if (!node.layout.empty())
        json["layout"] = node.layout;
    if (node.labelsHidden)
        json["labelsHidden"] = true;
    if (node.window)
        json["window"] = node.window;
    switch (node.role) {
    case Role::toggle:
        json["isOn"] = node.isOn;
        break;
    case Role::textField:
        json["value"] = node.value;
        [[fallthrough]];
    case Role::secureField: // its value stays here
        json["prompt"] = node.prompt;
        json["focused"] = node.focused;
        break;
    case Role::option:
    case Role::row:
        json["selected"] = node.selected;
        break;
    case Role::progress:
        if (node.progressValue)
            json["progress"] = *node.progressValue;
        break;
    case Role::image:
        if (!node.symbol.empty())
            json["symbol"] = node.symbol;
        if (node.image) {
            if (const auto type = drawableType(*node.image); !type.empty())
                json["src"] = "data:" + type + ";base64," + base64(*node.image->data);
            else if (!node.image->name.empty())
                json["imageName"] = node.image->name; // a platform image without pixels here
            if (node.image->width)
                json["width"] = *node.image->width;
            if (node.image->height)
                json["height"] = *node.image->height;
        }
        break;
    default:
        break;
    }
    if (node.role == Role::row && node.action)
        json["selectable"] = true;
    if (node.buttonRole != ButtonRole::none)
        json["buttonRole"] = node.buttonRole == ButtonRole::destructive ? "destructive" : "cancel";
    if (node.shortcut) {
        json["shortcut"] = {{"key", node.shortcut->key},
                            {"command", (node.shortcut->modifiers & command) != 0},
                            {"shift", (node.shortcut->modifiers & shift) != 0},
                            {"option", (node.shortcut->modifiers & option) != 0},
                            {"control", (node.shortcut->modifiers & control) != 0},
                            {"description", node.shortcut->description()}};
    }
    if (node.placement != ToolbarPlacement::automatic)
        json["placement"] = placementName(node.placement);
    if (node.onHover)
        json["hoverable"] = true;
    for (const auto& [name, nodes] :
         {std::pair<const char*, const std::vector<NodeRef>*>{"children", &node.children},
          {"label", &node.label},
          {"header", &node.header},
          {"footer", &node.footer},
          {"overlays", &node.overlays},
          {"accessories", &node.accessories},
          {"contextMenu", &node.contextMenu},
          {"toolbar", &node.toolbar}})
        if (!nodes->empty())
            json[name] = slot(*nodes);
    return json;
}

nlohmann::json toJson(const ViewHost& host) {
    nlohmann::json json;
    json["revision"] = host.revision();
    auto layers = nlohmann::json::array();
    for (const auto& layer : host.layers())
        layers.push_back(toJson(*layer));
    json["layers"] = std::move(layers);
    const auto& undo = host.undoProxy();
    json["undo"] = undo && undo->canUndo() ? nlohmann::json(undo->undoActionName()) : nlohmann::json();
    return json;
}

} // namespace pane::ui
