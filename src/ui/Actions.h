#pragma once
// What a person does to the rendered tree, shared by the test driver and the
// window's page: each action names its node by path and is refused when that
// node is not on the frontmost layer, is hidden, or is disabled.

#include <optional>
#include <string>
#include <string_view>

#include "ui/ViewHost.h"

namespace pane::ui {

enum class ActionKind {
    tap,
    toggle,
    choose,
    type,
    focus,
    dismiss,
    pressKey,
    hover,
    press,
    release,
    chooseFile,
    undo
};

std::optional<ActionKind> actionKindNamed(std::string_view name);

struct Action {
    ActionKind kind = ActionKind::tap;
    std::string path;
    // choose: the option's path or title; type: the text; toggle: "true"/"false"
    // (empty flips); pressKey: the key; chooseFile: the path (empty cancels).
    std::string value;
    bool flag = false;      // hover: entering
    unsigned modifiers = 0; // pressKey
};

inline Action makeAction(ActionKind kind, std::string path = {}, std::string value = {}) {
    Action action;
    action.kind = kind;
    action.path = std::move(path);
    action.value = std::move(value);
    return action;
}

struct ActionResult {
    bool performed = false;
    std::string refusal; // why not, when not
};

// Renders first when a change is waiting, so the action meets what is on screen.
ActionResult perform(ViewHost& host, const Action& action);

} // namespace pane::ui
