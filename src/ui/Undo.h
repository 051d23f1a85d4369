#pragma once
// The host's undo proxy: views register undo actions under a name that the
// host shows after the word "Undo"; undoing runs the latest one and forgets it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Observation.h"

namespace pane::ui {

struct UndoAction {
    std::string name;
    std::optional<std::string> helpAnchor;
    std::function<void()> undo;
};

class UndoProxy {
public:
    // Declines (returns false) an action without a name or without a closure.
    bool registerUndo(UndoAction action);
    bool canUndo() const;
    // The latest action's name, or "" when there is none.
    std::string undoActionName() const;
    // Runs the latest action; false when there was none.
    bool undo();

private:
    std::vector<UndoAction> actions_;
    Observed<int> revision_{0};
};

} // namespace pane::ui
