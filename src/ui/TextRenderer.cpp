/*
 * Writes a node tree as indented text, two spaces to a level. The outline() functions pick the
 * node to start from, write() recurses through its slots and children, and describe() and
 * writeChoices() supply the lines. All output is appended to one string, so the order of the calls
 * is the order of the lines.
 */
#include "ui/TextRenderer.h"

#include <fmt/format.h>

namespace pane::ui {

namespace {

// Nothing is escaped: quotes or line breaks in the text come out as they are.
std::string quoted(const std::string& text) {
    return "“" + text + "”";
}

// True when the label can be shown on the node's own line without losing anything; a color, font,
// overlay or nested label needs lines of its own. describe() and write() both rely on this test,
// so changing it for one alone would print a label twice or drop it.
bool isPlainTextLabel(const Node& node) {
    return node.label.size() == 1 && node.label.front()->role == Role::text &&
           node.label.front()->label.empty() && node.label.front()->overlays.empty() &&
           !node.label.front()->color && !node.label.front()->font;
}

// The order of the parts is fixed. A disabled node labelled "Save" with style "plain" and
// identifier "save" reads, after its role name: “Save” (plain) [disabled] #save.
std::string describe(const Node& node) {
    std::string line = roleName(node.role);
    if (node.role == Role::text || node.role == Role::restriction || node.role == Role::alert ||
        node.role == Role::fileChooser)
        line += " " + quoted(node.text);
    else if (isPlainTextLabel(node))
        line += " " + quoted(node.label.front()->text);
    // A symbol takes precedence over a picture, and a picture without a name is still marked as
    // one.
    if (node.role == Role::image)
        line +=
            node.symbol.empty()
                ? " picture" + (node.image && !node.image->name.empty() ? " " + quoted(node.image->name) : "")
                : " symbol " + node.symbol;
    if (node.role == Role::window || node.role == Role::sheet)
        line += fmt::format(" {}", node.window);
    if (!node.style.empty())
        line += " (" + node.style + ")";
    if (node.role == Role::toggle)
        line += node.isOn ? " on" : " off";
    if (node.role == Role::textField)
        line += " = " + quoted(node.value);
    if (node.role == Role::secureField) // the same dots whatever the length: outlines go to logs
        line += node.value.empty() ? " = “”" : " = ••••••••";
    if ((node.role == Role::textField || node.role == Role::secureField) && node.focused)
        line += " [focused]";
    if (node.role == Role::option || node.role == Role::row)
        line += node.selected ? " [selected]" : "";
    // The g format drops trailing zeros: 0.5 prints as 0.5 and 1.0 as 1. Progress without a value
    // gets no number.
    if (node.role == Role::progress && node.progressValue)
        line += fmt::format(" {:g}", *node.progressValue);
    if (node.buttonRole == ButtonRole::destructive)
        line += " [destructive]";
    if (node.buttonRole == ButtonRole::cancel)
        line += " [cancel]";
    if (node.shortcut)
        line += " [" + node.shortcut->description() + "]";
    if (node.placement == ToolbarPlacement::cancellationAction)
        line += " [cancellation]";
    if (node.placement == ToolbarPlacement::confirmationAction)
        line += " [confirmation]";
    if (!node.enabled)
        line += " [disabled]";
    // Hidden nodes are printed with this mark, although the searches of Scope skip them.
    if (node.hidden)
        line += " [hidden]";
    if (node.labelsHidden)
        line += " [label hidden]";
    if (node.color)
        line += std::string(" color=") + colorName(*node.color);
    if (node.font)
        line += std::string(" font=") + fontName(*node.font);
    // Centered alignment is left out as the ordinary case; any other alignment is printed.
    for (const auto& [name, value] : node.layout)
        if (name != "alignment" || value != "center")
            line += " " + name + "=" + value;
    if (!node.identifier.empty())
        line += " #" + node.identifier;
    if (!node.help.empty())
        line += " help=" + quoted(node.help);
    return line;
}

// A long picker's options, as option nodes would read.
void writeChoices(const Node& picker, int depth, std::string& out) {
    // The depth must not be negative, since the cast would turn it into a huge length.
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const auto& choices = *picker.choices;
    for (std::size_t i = 0; i < choices.items.size(); ++i) {
        const auto& choice = choices.items[i];
        out += indent + "option " + quoted(choice.title);
        if (i == choices.selected)
            out += " [selected]";
        // A disabled picker disables all its options, in line with Found::optionEnabled().
        if (!picker.enabled || choice.disabled)
            out += " [disabled]";
        out += "\n";
    }
}

void write(const Node& node, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    // A placeholder has only its id to show, so nothing below it is written.
    if (node.unrealized) {
        out += indent + "row " + quoted(node.id) + " [not realized]\n";
        return;
    }
    int childDepth = depth + 1;
    if (node.role == Role::view || node.role == Role::group) {
        // Transparent: only what they hold is drawn.
        childDepth = depth;
        // A group that presents something gets a line to hang it on, but what it holds stays at
        // the same indent.
        if (node.role == Role::group && !node.presentations.empty())
            out += indent + "group\n";
    } else {
        out += indent + describe(node) + "\n";
    }
    // The heading stands one level below the node's line and the slot's nodes one below that: for
    // a node at depth 1, indents of 2, 4 and 6 spaces. An empty slot leaves no heading.
    auto slot = [&](const char* name, const std::vector<NodeRef>& nodes) {
        if (nodes.empty())
            return;
        out += std::string(static_cast<std::size_t>(childDepth) * 2, ' ') + name + ":\n";
        for (const auto& child : nodes)
            write(*child, childDepth + 1, out);
    };
    if (!isPlainTextLabel(node))
        slot("label", node.label);
    slot("header", node.header);
    for (const auto& child : node.children)
        write(*child, childDepth, out);
    if (node.choices)
        writeChoices(node, childDepth, out);
    slot("footer", node.footer);
    slot("overlay", node.overlays);
    slot("accessories", node.accessories);
    slot("context menu", node.contextMenu);
    slot("toolbar", node.toolbar);
    // A presented layer is written last, under its presenter, and may present another in turn.
    if (node.presented)
        write(*node.presented, childDepth, out);
}

} // namespace

std::string outline(const NodeRef& node) {
    std::string out;
    if (node)
        write(*node, 0, out);
    return out;
}

std::string outline(const ViewHost& host) {
    // The bottom layer is enough, because write() reaches the others through what each node
    // presents.
    return host.layers().empty() ? std::string() : outline(host.layers()[0]);
}

} // namespace pane::ui
