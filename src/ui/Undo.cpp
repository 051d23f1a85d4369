/*
 * Keeps undo actions as a stack and raises an observed revision with each change, which the two
 * queries read.
 */
#include "ui/Undo.h"

namespace pane::ui {

bool UndoProxy::registerUndo(UndoAction action) {
    if (action.name.empty() || !action.undo)
        return false;
    actions_.push_back(std::move(action));
    revision_.set(revision_.peek() + 1);
    return true;
}

bool UndoProxy::canUndo() const {
    revision_.get();
    return !actions_.empty();
}

std::string UndoProxy::undoActionName() const {
    revision_.get();
    return actions_.empty() ? std::string() : actions_.back().name;
}

bool UndoProxy::undo() {
    if (actions_.empty())
        return false;
    // Taken off the stack before it runs, so an action its closure registers stays on top.
    auto action = std::move(actions_.back());
    actions_.pop_back();
    revision_.set(revision_.peek() + 1);
    action.undo();
    return true;
}

} // namespace pane::ui
