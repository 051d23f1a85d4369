#pragma once
// The test driver: finds what a person sees and does what a person does.
//
//     TestDriver ui(host, scheduler);
//     ui.tap("Add Item…");
//     ui.type("Name", "Zoe");
//     ui.pressKey("return");
//     EXPECT_TRUE(ui.screen().has(Role::text, "Zoe"));
//
// Finding looks in the frontmost layer (a sheet or alert hides what is behind
// it) unless a scope says otherwise; a lookup that finds nothing throws with the
// outline of what is there. A node with an id() (a row's account, "add-user-row")
// is found by it, and must be the only one with that id in the scope:
//
//     ui.pane().withinId("add-group-row").byId("progress");
//
// Every action runs the scheduler until idle afterwards, so the screen has
// settled when it returns; an action that a person could not do (a disabled or
// covered control) is refused and returns false.
//
// Keys held down go with every action, as the window sends them:
//
//     ui.holdKeys({"AltLeft"});
//     ui.tap("Delete User");
//     ui.releaseKeys();

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "ui/Actions.h"
#include "ui/ViewHost.h"

namespace pane::ui {

class NotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A lookup that must find one node found several.
class Ambiguous : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One node of the rendered tree, as it was when found.
class Found {
public:
    explicit Found(NodeRef node) : node_(std::move(node)) {}
    const Node& node() const { return *node_; }
    const NodeRef& ref() const { return node_; }

    Role role() const { return node_->role; }
    const std::string& path() const { return node_->path; }
    // The first text of its label (a section: of its header), or its own text.
    std::string title() const { return titleOf(*node_); }
    std::vector<std::string> texts() const { return textsOf(*node_); }
    bool enabled() const { return node_->enabled; }
    const std::string& help() const { return node_->help; }
    std::optional<Color> color() const { return node_->color; }
    std::optional<Font> font() const { return node_->font; }
    std::string layout(const std::string& name) const;
    const std::string& identifier() const { return node_->identifier; }
    // Localized texts: the key and the translator's comment they came from.
    const std::string& key() const { return node_->key; }
    const std::string& comment() const { return node_->comment; }

    bool isOn() const { return node_->isOn; }
    const std::string& value() const { return node_->value; }
    bool focused() const { return node_->focused; }
    ButtonRole buttonRole() const { return node_->buttonRole; }
    std::optional<KeyboardShortcut> shortcut() const { return node_->shortcut; }
    ToolbarPlacement placement() const { return node_->placement; }
    // A picker's options (titles), the selected one's title ("" when none).
    std::vector<std::string> options() const;
    std::string selectedOption() const;
    bool optionEnabled(const std::string& title) const;
    // Alerts: the title, the message ("" when none) and the buttons' titles.
    std::string message() const;
    std::vector<std::string> buttons() const;

private:
    NodeRef node_;
};

class Scope {
public:
    // With a host, finding realizes the rows of long lists it looks through (as a
    // person scrolls to them), keeps the row it found realized and lets go of the rest.
    explicit Scope(std::vector<NodeRef> roots, bool withMenus = false, ViewHost* host = nullptr)
        : roots_(std::move(roots)), withMenus_(withMenus), host_(host) {}

    // By role and label (or identifier); the first in reading order.
    Found find(Role role, const std::string& label) const;
    std::optional<Found> findIfAny(Role role, const std::string& label) const;
    bool has(Role role, const std::string& label) const { return findIfAny(role, label).has_value(); }
    std::vector<Found> all(Role role) const;
    Found identified(const std::string& identifier) const;
    // By id(): the one node with it. None throws NotFound; more than one throws
    // Ambiguous naming their paths (narrow the scope first).
    Found byId(const std::string& id) const;
    std::optional<Found> byIdIfAny(const std::string& id) const; // none: nullopt
    bool hasId(const std::string& id) const { return byIdIfAny(id).has_value(); }

    Found button(const std::string& label) const { return find(Role::button, label); }
    Found toggle(const std::string& label) const { return find(Role::toggle, label); }
    Found picker(const std::string& label) const { return find(Role::picker, label); }
    Found textField(const std::string& label) const { return find(Role::textField, label); }
    Found secureField(const std::string& label) const { return find(Role::secureField, label); }
    Found section(const std::string& header) const { return find(Role::section, header); }
    Found text(const std::string& text) const { return find(Role::text, text); }
    // Every text in reading order.
    std::vector<std::string> texts() const;

    // A narrower scope: inside one node (its context menu too).
    Scope within(const Found& node) const { return Scope({node.ref()}, true, host_); }
    Scope withinId(const std::string& id) const { return within(byId(id)); }
    std::string outline() const;

private:
    // The roots as rendered now, with every row of their long lists realized
    // until `host_->letGoOfRows()`.
    std::vector<NodeRef> realizedRoots() const;

    std::vector<NodeRef> roots_;
    bool withMenus_;
    ViewHost* host_;
};

class TestDriver {
public:
    // Settles the scheduler, so the first render has happened.
    TestDriver(ViewHost& host, TestScheduler& scheduler);

    Scope screen() const; // the frontmost layer
    Scope pane() const;   // the pane's window, even behind a sheet
    Scope sheet() const;  // the frontmost layer, which must be a sheet
    Found alert() const;  // the frontmost layer, which must be an alert or dialog
    Scope contextMenu(const Found& node) const;
    bool sheetShown() const;
    bool alertShown() const;
    // The window number of the frontmost sheet (1: the pane's window, nothing presented).
    int frontWindow() const;

    // Shortcuts into screen().
    Found button(const std::string& label) const { return screen().button(label); }
    Found picker(const std::string& label) const { return screen().picker(label); }
    Found textField(const std::string& label) const { return screen().textField(label); }
    Found section(const std::string& header) const { return screen().section(header); }
    Found identified(const std::string& identifier) const { return screen().identified(identifier); }
    Found byId(const std::string& id) const { return screen().byId(id); }
    bool has(Role role, const std::string& label) const { return screen().has(role, label); }

    bool tap(const Found& node);
    bool tap(const std::string& buttonLabel);
    bool toggle(const Found& toggle);
    bool toggle(const std::string& toggleLabel);
    bool choose(const Found& picker, const std::string& option);
    bool choose(const std::string& pickerLabel, const std::string& option);
    bool type(const Found& field, const std::string& text);
    // A text field or a secure field by its label.
    bool type(const std::string& fieldLabel, const std::string& text);
    bool focus(const Found& field);
    bool pressKey(const std::string& key, unsigned modifiers = noModifiers);
    bool dismiss();
    bool pressAlertButton(const std::string& label);
    bool undo();
    bool hover(const Found& node, bool inside);
    bool holdDown(const Found& button);
    bool letGo(const Found& button);
    bool chooseFile(const std::string& path);
    bool cancelFileChooser();

    // The keys held from now on, by the window's names ("AltLeft", "AltRight");
    // each action reports them to the key state, as the window does.
    void holdKeys(std::vector<std::string> keys);
    void releaseKeys() { holdKeys({}); }

    // Why the last refused action was refused.
    const std::string& refusal() const { return refusal_; }
    std::string outline() const;
    void settle();

private:
    bool run(Action action);

    ViewHost& host_;
    TestScheduler& scheduler_;
    std::string refusal_;
    std::vector<std::string> heldKeys_;
};

} // namespace pane::ui
