#pragma once
// Views, the environment they read, and button styles.
//
// A view is an object whose body() builds its node tree; its state is plain
// members (State<T>, observed) that live as long as the view. A view placed with
// Child<V>() is kept by the view host under its place in the tree (its path,
// which a row's id() makes follow the row's account), so its state survives
// re-rendering; a view placed with Embed() is kept by whoever made it.

#include <functional>
#include <memory>

#include "ui/Node.h"

namespace pane::ui {

class Window;
class UndoProxy;

// Runs a closure with the window that shows the view, or with none when the
// view is not on screen (or its window has closed).
class CurrentWindowAction {
public:
    CurrentWindowAction() = default;
    explicit CurrentWindowAction(std::weak_ptr<Window> window) : window_(std::move(window)) {}
    void operator()(const std::function<void(std::shared_ptr<Window>)>& body) const { body(window_.lock()); }

private:
    std::weak_ptr<Window> window_;
};

struct Environment {
    CurrentWindowAction withCurrentWindow;
    std::shared_ptr<UndoProxy> undoProxy; // none when the host provides none
    bool isEnabled = true;
};

class View {
public:
    virtual ~View() = default;
    virtual Element body() = 0;

    // The environment of the view's latest render (closures run later read it too).
    const Environment& environment() const { return environment_; }
    // Set by the view host before each body().
    void setEnvironment(Environment environment) { environment_ = std::move(environment); }

private:
    Environment environment_;
};

// A view kept by the host at its place in the tree: made by `make` on its first
// render there, given its new inputs by `update` on the later ones.
template <typename V>
Element Child(std::function<std::shared_ptr<V>()> make, std::function<void(V&)> update = {}) {
    Element element(Role::view);
    element.node().makeView = [make = std::move(make)]() -> std::shared_ptr<View> { return make(); };
    if (update)
        element.node().updateView = [update = std::move(update)](View& view) {
            update(static_cast<V&>(view));
        };
    return element;
}

// A kept child whose `update` only writes its observed state (State<T>): it
// renders again only when something it read changed, not whenever its parent does.
template <typename V>
Element ObservedChild(std::function<std::shared_ptr<V>()> make, std::function<void(V&)> update) {
    Element element = Child<V>(std::move(make), std::move(update));
    element.node().updateObserved = true;
    return element;
}

// A view its maker keeps.
Element Embed(std::shared_ptr<View> view);

// A piece of a body evaluated as a view of its own: a change to what only the
// piece reads renders the piece again, not the whole body. Give it an id().
Element Part(std::function<Element()> body);
// The same for a piece that reads nothing but observed state (and its owner, which
// outlives it): it is not rendered again with the body around it, only when what
// it read changed.
Element ObservedPart(std::function<Element()> body);

// A button style draws a button's label (pressed or not); the button still acts.
struct ButtonStyleConfiguration {
    Element label;
    bool isPressed = false;
    // The label to add modifiers to: a copy, since a style's body may be
    // evaluated again (a hover) with the same configuration.
    Element labelToStyle() const {
        return label.empty() ? Element() : Element(std::make_shared<Node>(*label.shared()));
    }
};

class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;
    virtual Element makeBody(const ButtonStyleConfiguration& configuration) = 0;
};

} // namespace pane::ui
