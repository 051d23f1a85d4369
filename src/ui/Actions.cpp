/*
 * Carries out one action on the rendered tree and reports whether it was performed, or why not.
 * perform() first deals with the kinds that need no path, which act on the undo proxy or the
 * frontmost layer. The others look up their node, pass the checks on layer, hiding and enabling,
 * and then call the closures stored in the node. Hover and release are handled before the enabled
 * check, so they work on disabled nodes too.
 */
#include "ui/Actions.h"

#include <functional>

namespace pane::ui {

// Names match exactly, case included; an unknown one gives nullopt.
std::optional<ActionKind> actionKindNamed(std::string_view name) {
    static const std::pair<std::string_view, ActionKind> names[] = {{"tap", ActionKind::tap},
                                                                    {"toggle", ActionKind::toggle},
                                                                    {"choose", ActionKind::choose},
                                                                    {"type", ActionKind::type},
                                                                    {"focus", ActionKind::focus},
                                                                    {"dismiss", ActionKind::dismiss},
                                                                    {"pressKey", ActionKind::pressKey},
                                                                    {"hover", ActionKind::hover},
                                                                    {"press", ActionKind::press},
                                                                    {"release", ActionKind::release},
                                                                    {"chooseFile", ActionKind::chooseFile},
                                                                    {"undo", ActionKind::undo}};
    for (const auto& [text, kind] : names)
        if (text == name)
            return kind;
    return std::nullopt;
}

namespace {

ActionResult refused(std::string why) {
    return {false, std::move(why)};
}
ActionResult done() {
    return {true, {}};
}

// Visits a node before its contents, slot by slot in the order listed. A hidden node is skipped
// with everything inside it. Context menus are entered only with `menus` set, so by default a
// shortcut on a menu entry is not found.
void forEachNode(const NodeRef& node, const std::function<void(const NodeRef&)>& visit, bool menus = false) {
    if (!node || node->hidden)
        return;
    visit(node);
    for (const auto* slot : {&node->header, &node->label, &node->children, &node->footer, &node->overlays,
                             &node->accessories, &node->toolbar})
        for (const auto& child : *slot)
            forEachNode(child, visit, menus);
    if (menus)
        for (const auto& child : node->contextMenu)
            forEachNode(child, visit, menus);
}

// A long picker's option by its path or its title.
ActionResult chooseAmong(const Node& picker, const std::string& wanted) {
    const auto& items = picker.choices->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].title != wanted && choicePath(picker, i) != wanted)
            continue;
        // The first match decides: if two options share a title and the first is disabled, the
        // choice is refused even though the second is enabled.
        if (!picker.enabled || items[i].disabled)
            return refused("disabled option “" + items[i].title + "”");
        picker.choices->choose(i);
        return done();
    }
    return refused("no option “" + wanted + "”");
}

bool isField(const Node& node) {
    return node.role == Role::textField || node.role == Role::secureField;
}

// Takes the focus from the other visible fields of the frontmost layer before giving it to this
// one. In the other order, closures that share one focus state could have the new focus cleared
// again. A field that already has the focus is not told twice.
void focus(ViewHost& host, const NodeRef& field) {
    forEachNode(host.frontmost(), [&](const NodeRef& node) {
        if (node != field && isField(*node) && node->focused && node->setFocused)
            node->setFocused(false);
    });
    if (field->setFocused && !field->focused)
        field->setFocused(true);
}

ActionResult pressKey(ViewHost& host, const Action& action) {
    const auto layer = host.frontmost();
    NodeRef match;
    // The walk cannot stop early, so `!match` keeps the first button in tree order when several
    // have the same shortcut.
    forEachNode(layer, [&](const NodeRef& node) {
        if (!match && node->role == Role::button && node->enabled && node->shortcut &&
            node->shortcut->matches(action.value, action.modifiers))
            match = node;
    });
    // Any modifier rules out these default keys. Only the alert's direct children are considered,
    // and Return goes only to a button whose role is none.
    if (!match && layer->role == Role::alert && action.modifiers == noModifiers) {
        // An alert's own keys: Escape for its cancel button, Return for its first
        // other one, unless a button claimed the key for itself.
        for (const auto& node : layer->children) {
            if (node->role != Role::button || match)
                continue;
            if (action.value == "escape" && node->buttonRole == ButtonRole::cancel)
                match = node;
            if (action.value == "return" && node->buttonRole == ButtonRole::none)
                match = node;
        }
    }
    if (!match)
        return refused("no enabled button answers " +
                       KeyboardShortcut{action.value, action.modifiers}.description());
    // A button without an action still counts as having answered the key.
    if (match->action)
        match->action();
    return done();
}

} // namespace

ActionResult perform(ViewHost& host, const Action& action) {
    host.renderIfNeeded();
    switch (action.kind) {
    case ActionKind::undo:
        if (!host.undoProxy() || !host.undoProxy()->undo())
            return refused("nothing to undo");
        return done();
    case ActionKind::pressKey:
        return pressKey(host, action);
    case ActionKind::dismiss: {
        const auto layer = host.frontmost();
        // The bottom layer cannot be dismissed, so at least two layers are needed, and the top one
        // must have an action to run.
        if (host.layers().size() < 2 || !layer->action)
            return refused("nothing is presented");
        layer->action();
        return done();
    }
    case ActionKind::chooseFile: {
        const auto layer = host.frontmost();
        if (layer->role != Role::fileChooser)
            return refused("no file chooser is open");
        if (action.value.empty())
            layer->action();
        else
            layer->setValue(action.value);
        return done();
    }
    // The remaining kinds name a node by path and go through the checks below.
    default:
        break;
    }

    const auto node = host.find(action.path);
    if (!node)
        return refused("not on screen: " + action.path);
    // Layers count from 0, so with three layers only a node on layer 2 may be used.
    if (host.layerOf(action.path) != static_cast<int>(host.layers().size()) - 1)
        return refused("behind a sheet or an alert: " + action.path);
    if (node->hidden)
        return refused("hidden: " + action.path);
    if (action.kind == ActionKind::hover) {
        // The pointer over a node is over everything drawn inside it.
        forEachNode(node, [&](const NodeRef& inside) {
            if (inside->onHover)
                inside->onHover(action.flag);
        });
        return done();
    }
    // Comes before the enabled check, so a node that was disabled while held down can still be let
    // go.
    if (action.kind == ActionKind::release) {
        host.setPressed(action.path, false);
        return done();
    }
    if (!node->enabled)
        return refused(std::string("disabled: ") + roleName(node->role) + " “" + titleOf(*node) + "”");

    switch (action.kind) {
    case ActionKind::tap:
        if (!node->action)
            return refused(std::string("a ") + roleName(node->role) + " does not act when tapped");
        node->action();
        return done();
    case ActionKind::press:
        host.setPressed(action.path, true);
        return done();
    case ActionKind::toggle:
        // A toggle, or a row of a table with multiple selection.
        if ((node->role != Role::toggle && node->role != Role::row) || !node->setOn)
            return refused("not a toggle");
        // An empty value flips the state, "true" turns it on and any other text turns it off.
        node->setOn(action.value.empty() ? !node->isOn : action.value == "true");
        return done();
    case ActionKind::choose:
        if (node->role != Role::picker)
            return refused("not a picker");
        // With `choices` set, the options are items of a list and are chosen by index; otherwise
        // they are child nodes with actions of their own.
        if (node->choices)
            return chooseAmong(*node, action.value);
        for (const auto& option : node->children) {
            if (option->path != action.value && titleOf(*option) != action.value)
                continue;
            if (!option->enabled)
                return refused("disabled option “" + titleOf(*option) + "”");
            option->action();
            return done();
        }
        return refused("no option “" + action.value + "”");
    case ActionKind::focus:
    case ActionKind::type:
        if (!isField(*node))
            return refused("not a text field");
        // Typing moves the focus first, so the field already has it when its value changes.
        focus(host, node);
        if (action.kind == ActionKind::type && node->setValue)
            node->setValue(action.value);
        return done();
    default:
        return refused("unknown action");
    }
}

} // namespace pane::ui
