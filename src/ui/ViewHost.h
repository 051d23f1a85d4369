#pragma once
// The view host: renders a root view into layers of nodes and keeps them current.
//
// render() evaluates the root view's body (and the bodies of the views inside
// it) under observation tracking; the first change of anything read schedules
// one re-render on the main queue. The rendered tree is a list of layers: the
// pane's window first, then each presentation in front of it (a sheet over the
// window, a sheet over that sheet, an alert…); a person acts only on the
// frontmost layer. A window shows one presentation at a time: the one already
// shown while its binding holds, else the first one in the tree, then the
// presentations that code outside the views put over the window.
//
// Identity: a node's path is its parent's path and its place among its
// siblings (its id() when it has one). Views made with Child<V>(), appear and
// disappear hooks, tasks and onChange are keyed by path, so give a row an
// id() (its account's) and a node after siblings that come and go an id() too.
//
// Everything here runs on the main queue.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/Node.h"
#include "ui/Undo.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane::ui {

class ViewHost {
public:
    // Schedules the first render on the main queue.
    explicit ViewHost(std::shared_ptr<View> root, std::shared_ptr<UndoProxy> undoProxy = {});
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    void render();
    // Renders now when a change is waiting for its scheduled render.
    void renderIfNeeded();
    bool needsRender() const;

    // [0] the pane's window, then what is presented in front of it.
    const std::vector<NodeRef>& layers() const;
    NodeRef frontmost() const;
    // A node of the current layers by its path, and the index of its layer.
    NodeRef find(const std::string& path) const;
    int layerOf(const std::string& path) const; // -1: not on screen
    // Counts renders.
    std::uint64_t revision() const;

    const std::shared_ptr<Window>& window() const;
    const std::shared_ptr<UndoProxy>& undoProxy() const;

    // A button held down (its style draws it pressed) or let go.
    void setPressed(const std::string& path, bool pressed);
    // Called after every render.
    void onRender(std::function<void()> callback);

    // Long lists (a section or list with more than lazyThreshold rows) realize
    // only the rows some page shows (ui::PageTree's windows), the rows kept for
    // the test driver, and rows presenting something; the others stay in place
    // as unrealized nodes with their path and id. A row's hooks run when it is
    // realized and let go, as it comes on and goes off screen.
    using RowRanges = std::map<std::string, std::pair<std::size_t, std::size_t>>; // a ui::Viewport
    // Rows realized on each side of what a page asked for, beyond the few it is
    // sent: a page that measures its rows and moves a little finds them made.
    static constexpr std::size_t realizedMargin = 100;
    // The rows each page asked for, one entry per page (none: the first rows).
    void setViewports(std::vector<RowRanges> viewports);
    // Realizes every row of the long list at `containerPath` ("": of all) and renders.
    void realizeRows(const std::string& containerPath);
    // Lets go of what realizeRows() realized, keeping `keep` (row paths) realized
    // from now on, and renders.
    void letGoOfRows(const std::vector<std::string>& keep = {});
    // Keeps the row at `rowPath` realized from now on; renders when it was not.
    void keepRealized(const std::string& rowPath);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pane::ui
