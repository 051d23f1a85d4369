/*
 * Turns a root view into a stack of resolved node trees, the main window's first and what is
 * presented over it after. A change seen by a tracker leads to setNeedsRender, which queues one
 * render; buildLayers then resolves the tree, reusing bodies whose trackers have not fired, and
 * picks one presentation per window. Path strings tie one pass to the next: kept views, hooks,
 * pressed buttons, rows and presentations are looked up by them. Once the new tree is in place,
 * render drops unused views, dismisses what went away and runs the hooks, with the listeners last.
 */
#include "ui/ViewHost.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "foundation/Log.h"
#include "foundation/Observation.h"
#include "foundation/Scheduler.h"
#include "ui/Elements.h"
#include "ui/PageTree.h"

namespace pane::ui {

namespace {

// The names go into the presentation keys that resolve builds, so two kinds at the same path and
// place get different keys.
const char* kindName(Presentation::Kind kind) {
    switch (kind) {
    case Presentation::Kind::sheet:
        return "sheet";
    case Presentation::Kind::alert:
        return "alert";
    case Presentation::Kind::confirmationDialog:
        return "dialog";
    case Presentation::Kind::fileChooser:
        return "file";
    }
    return "?";
}

// What resolve hands down from parent to child: the path to which the child's component is
// appended, the enabled flag and the window. A disabled parent disables what is inside it, since
// resolve combines the flag with the child's own.
struct Context {
    std::string path;
    bool enabled = true;
    std::shared_ptr<Window> window;
};

} // namespace

// Holds the state between renders and the working lists of the one in progress. candidates,
// hookNodes and renderedLog grow while nodes are resolved; renderView and refresh note their sizes
// first, so what was added beyond that belongs to the view being resolved.
struct ViewHost::Impl {
    std::shared_ptr<View> root;
    std::shared_ptr<UndoProxy> undo;
    // Closures given to trackers, windows and the scheduler capture `this` along with a weak
    // pointer to this token, and do nothing once it has expired.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<Window> mainWindow;
    // Number 1 is the main window. A sheet takes its number from here when it opens and keeps it
    // while its key stays on screen.
    int nextWindowNumber = 2;

    // dirty says the tree is behind, scheduled that a turn on the main scheduler is queued,
    // rendering that render is on the stack.
    bool dirty = true;
    bool scheduled = false;
    bool rendering = false;
    // Tracks what buildLayers reads outside the views' own bodies, such as the body of an external
    // sheet.
    std::shared_ptr<ObservationTracker> tracker;

    std::vector<NodeRef> layers;
    std::uint64_t revision = 0;

    // Keyed like the candidates, so a sheet that is still shown in the next render gets the same
    // window and number. That lets reuse accept the bodies inside it, as it compares window
    // numbers.
    std::map<std::string, std::shared_ptr<Window>> sheetWindows;

    struct Shown {
        Presentation presentation; // a copy, for its binding and dismiss action
        bool external = false;
    };
    std::map<std::string, Shown> shown;
    // Window number to the key of what that window shows.
    std::map<int, std::string> shownByWindow;

    struct Hooks {
        std::vector<Work> disappear;
        std::vector<Task> tasks;
        std::vector<std::any> values;
    };
    // By node path: the hooks of the nodes present in the last render. The disappear actions are
    // stored because the node is gone by the time they run, and the values are what the next
    // render's changes are compared with.
    std::map<std::string, Hooks> appeared;
    std::set<std::string> pressed;
    std::vector<std::function<void()>> listeners;

    // The render in progress.
    struct Candidate {
        std::string key;
        // Points into presenter->presentations, so it is good as long as that node and its vector
        // stay. Null for an external presentation.
        const Presentation* presentation = nullptr;
        std::shared_ptr<detail::ExternalPresentation> external;
        std::shared_ptr<Node> presenter;
    };
    std::map<int, std::vector<Candidate>> candidates;
    std::vector<std::shared_ptr<Node>> hookNodes;

    // A view's last body, kept while nothing it read has changed: a render
    // takes it as it is, with what it found inside (presentations, hooks). A
    // view that only has changes inside it keeps its body too, with the path
    // down to each changed view copied.
    struct Rendered {
        std::string path;
        std::shared_ptr<View> view;
        NodeRef body;
        bool enabled = true;
        std::shared_ptr<Window> window;
        std::shared_ptr<ObservationTracker> tracker;
        std::vector<Rendered*> nested; // views inside, at any depth (map nodes do not move)
        std::vector<Candidate> candidates;
        std::vector<std::shared_ptr<Node>> hooks;
        // The last pass that used this record. If it is behind the host's pass once the layers are
        // built, the record is erased.
        std::uint64_t pass = 0;
        bool holdsLazy = false; // its own body has a long list
    };
    // Pointers into this map stay valid while other records are added, which renderedLog and
    // nested rely on. A view rendered again is written into the same slot, and records are erased
    // by the sweep in render alone.
    std::map<std::string, Rendered> rendered;
    std::vector<Rendered*> renderedLog; // records taken in this pass, in order
    std::uint64_t pass = 0;
    std::size_t taken = 0; // records on screen in this pass: when all are, nothing is swept

    // Long lists: which rows are realized besides the first ones.
    std::vector<RowRanges> viewports;
    std::set<std::string> expanded; // containers realized whole ("": all)
    std::set<std::string> keptRows;
    bool* holdsLazy = nullptr; // the flag of the view whose body is being resolved

    // Counts a record once per pass, however many lists name it, so that taken can be compared
    // with rendered.size(). take and refresh mark nested records too: an unmarked one is erased
    // after the build, and the pointer in nested would dangle.
    void mark(Rendered& record) {
        if (record.pass != pass) {
            record.pass = pass;
            ++taken;
        }
    }

    // Paths compared from their ends: siblings' paths share all but their last parts.
    static bool sameFromEnd(const std::string& path, const std::string& outer, std::size_t length) {
        // Both strings must have at least `length` characters, which the callers check; the
        // iterators would start past the end otherwise.
        return std::equal(std::make_reverse_iterator(outer.begin() + static_cast<std::ptrdiff_t>(length)),
                          outer.rend(),
                          std::make_reverse_iterator(path.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    static bool samePath(const std::string& path, const std::string& other) {
        return path.size() == other.size() && sameFromEnd(path, other, path.size());
    }
    static bool inside(const std::string& path, const std::string& outer) {
        // The size test comes first, so the index is in range. The slash keeps out siblings with
        // longer names: "w1/3/0" is inside "w1/3", "w1/30" is not.
        return path.size() > outer.size() && path[outer.size()] == '/' &&
               sameFromEnd(path, outer, outer.size());
    }

    // Puts a kept body's findings into the lists of this pass, as if it had been resolved again.
    // Nested records enter the log before the record itself, the order renderView leaves too, so
    // an enclosing view gathers them in the same way.
    void take(Rendered& record) {
        mark(record);
        for (auto* inner : record.nested)
            mark(*inner);
        auto& list = candidates[record.window->number()];
        list.insert(list.end(), record.candidates.begin(), record.candidates.end());
        hookNodes.insert(hookNodes.end(), record.hooks.begin(), record.hooks.end());
        renderedLog.insert(renderedLog.end(), record.nested.begin(), record.nested.end());
        renderedLog.push_back(&record);
    }

    // The view's last body when it saw no change (refreshed when a view inside it did).
    NodeRef reuse(const std::string& path, const std::shared_ptr<View>& view, bool enabled, int window) {
        auto found = rendered.find(path);
        if (found == rendered.end())
            return nullptr;
        Rendered& last = found->second;
        // A record already used in this pass belongs to another node with the same path and is not
        // shared. The enabled flag and the window reach the view through its environment, so a
        // difference in either needs a new body, as does a fired tracker.
        if (last.pass == pass || last.view != view || last.enabled != enabled ||
            last.window->number() != window || last.tracker->fired())
            return nullptr;
        // The paths are copied, because the records they come from are overwritten while refresh
        // renders those views.
        std::vector<std::string> changed;
        for (const auto* inner : last.nested)
            if (inner->tracker->fired())
                changed.push_back(inner->path);
        if (!changed.empty())
            refresh(last, changed);
        else
            take(last);
        return last.body;
    }

    // Copies the nodes from `node` down to the views in `changed` and renders those again.
    NodeRef patchTree(const NodeRef& node, const std::vector<std::string>& changed, const Rendered& record,
                      std::vector<std::string>& redone,
                      std::map<const Node*, std::shared_ptr<Node>>& copies) {
        if (!node)
            return node;
        // A node is on the way when a changed path equals its own or lies inside it. Other
        // subtrees are returned as they are and shared with the last tree.
        const bool touched = std::any_of(changed.begin(), changed.end(), [&](const std::string& path) {
            return samePath(path, node->path) || inside(path, node->path);
        });
        if (!touched)
            return node;
        // The last tree's node keeps its old children this way. copies remembers which node
        // replaced which, so refresh can redirect presenters and hooks.
        auto copy = std::make_shared<Node>(*node);
        copies[node.get()] = copy;
        // The descent stops at a view, and renderView decides there. If the view's own tracker
        // fired, its body is built anew; if the change lies deeper, reuse refreshes it through its
        // own record. So a changed view further inside gets no entry of its own in redone.
        if (node->role == Role::view && node->view && rendered.count(node->path)) {
            redone.push_back(node->path);
            copy->children.clear();
            if (auto body = renderView(node->view, Context{node->path, node->enabled, record.window},
                                       node->enabled, false))
                copy->children.push_back(std::move(body));
            return copy;
        }
        // These are the slots resolve fills. One left out here would go on showing the old bodies
        // of the views in it.
        for (auto* slot : {&copy->children, &copy->label, &copy->header, &copy->footer, &copy->overlays,
                           &copy->accessories, &copy->contextMenu, &copy->toolbar})
            for (auto& child : *slot)
                child = patchTree(child, changed, record, redone, copies);
        return copy;
    }

    // Brings a kept record up to date without evaluating its own body. patchTree makes the changed
    // views add their new findings to the lists of this pass; after that the record's old entries
    // for them are dropped, the remaining ones are pointed at copied nodes, and both parts are
    // joined.
    void refresh(Rendered& record, const std::vector<std::string>& changed) {
        auto& list = candidates[record.window->number()];
        const auto candidatesBefore = list.size();
        const auto hooksBefore = hookNodes.size();
        const auto renderedBefore = renderedLog.size();
        std::vector<std::string> redone;
        std::map<const Node*, std::shared_ptr<Node>> copies;
        NodeRef body = patchTree(record.body, changed, record, redone, copies);
        // The records of the views done again and of those inside them, found in the
        // map by their paths, so the views kept need not be looked at one by one.
        std::unordered_set<const Rendered*> redrawn;
        for (const auto& done : redone) {
            if (auto found = rendered.find(done); found != rendered.end())
                redrawn.insert(&found->second);
            // The map is sorted, so paths with this prefix stand together from lower_bound on.
            // Views that vanished from a redone body are still in the map and are caught as well;
            // left in nested, they would become pointers to erased records.
            const std::string prefix = done + "/";
            for (auto it = rendered.lower_bound(prefix);
                 it != rendered.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
                redrawn.insert(&it->second);
        }
        // A redone view's own node (its presentations, hooks) belongs here; what is inside it, to it.
        auto withinRedone = [&](const std::string& path) {
            return std::any_of(redone.begin(), redone.end(),
                               [&](const std::string& done) { return inside(path, done); });
        };
        auto remap = [&](const std::shared_ptr<Node>& node) {
            auto copied = copies.find(node.get());
            return copied == copies.end() ? node : copied->second;
        };
        std::vector<Candidate> keptCandidates;
        for (const auto& candidate : record.candidates) {
            if (withinRedone(candidate.presenter->path))
                continue;
            Candidate moved = candidate;
            moved.presenter = remap(candidate.presenter);
            // The pointer leads into the old node's vector, so its offset is carried over: one
            // that pointed at presentations[2] now points at element 2 of the copy's vector.
            if (moved.presenter != candidate.presenter)
                moved.presentation = &moved.presenter->presentations[static_cast<std::size_t>(
                    candidate.presentation - candidate.presenter->presentations.data())];
            keptCandidates.push_back(std::move(moved));
        }
        std::vector<std::shared_ptr<Node>> keptHooks;
        for (const auto& hook : record.hooks)
            if (!withinRedone(hook->path))
                keptHooks.push_back(remap(hook));
        std::vector<Rendered*> keptNested;
        keptNested.reserve(record.nested.size());
        for (auto* inner : record.nested)
            if (!redrawn.contains(inner))
                keptNested.push_back(inner);

        // What the views done again found, then what stayed.
        std::vector<Candidate> redoneCandidates(list.begin() + static_cast<std::ptrdiff_t>(candidatesBefore),
                                                list.end());
        std::vector<std::shared_ptr<Node>> redoneHooks(
            hookNodes.begin() + static_cast<std::ptrdiff_t>(hooksBefore), hookNodes.end());
        std::vector<Rendered*> redoneNested(renderedLog.begin() + static_cast<std::ptrdiff_t>(renderedBefore),
                                            renderedLog.end());
        record.candidates = keptCandidates;
        record.candidates.insert(record.candidates.end(), redoneCandidates.begin(), redoneCandidates.end());
        record.hooks = keptHooks;
        record.hooks.insert(record.hooks.end(), redoneHooks.begin(), redoneHooks.end());
        record.nested = keptNested;
        record.nested.insert(record.nested.end(), redoneNested.begin(), redoneNested.end());
        record.body = body;
        mark(record);
        for (auto* inner : keptNested)
            mark(*inner);
        // Just the kept entries are added, since the redone views have put theirs into these lists
        // already.
        list.insert(list.end(), keptCandidates.begin(), keptCandidates.end());
        hookNodes.insert(hookNodes.end(), keptHooks.begin(), keptHooks.end());
        renderedLog.insert(renderedLog.end(), keptNested.begin(), keptNested.end());
        renderedLog.push_back(&record);
    }

    // Evaluates the view's body under its own observation tracking and resolves it.
    NodeRef renderView(const std::shared_ptr<View>& view, const Context& inner, bool enabled, bool updated) {
        const int window = inner.window->number();
        // An update that nobody observed leaves the tracker unfired, so reuse would return a body
        // built from the old inputs. Such a view goes straight to evaluation.
        if (!updated)
            if (auto body = reuse(inner.path, view, enabled, window))
                return body;
        auto& list = candidates[window];
        const auto candidatesBefore = list.size();
        const auto hooksBefore = hookNodes.size();
        const auto renderedBefore = renderedLog.size();
        NodeRef body;
        bool lazy = false;
        // A nested view installs its own flag while its body is resolved and then puts this one
        // back, so lazy speaks of long lists in this body and not of those in a nested view's.
        bool* outer = std::exchange(holdsLazy, &lazy);
        std::weak_ptr<bool> token = alive;
        auto watching = withObservationTracking(
            [&] {
                view->setEnvironment({CurrentWindowAction(inner.window), undo, enabled});
                // Held by nothing but this reference once the element is gone.
                const NodeRef built = view->body().shared();
                // Resolved inside the tracked closure, because deferred nodes are built and
                // presentation bindings read here, and a change in them has to count as this
                // view's.
                body = resolve(built, inner, "b");
            },
            [this, token] {
                if (token.lock())
                    setNeedsRender();
            });
        holdsLazy = outer;
        Rendered record;
        record.holdsLazy = lazy;
        record.path = inner.path;
        record.view = view;
        record.body = body;
        record.enabled = enabled;
        record.window = inner.window;
        record.tracker = std::move(watching);
        record.pass = pass;
        const auto& after = candidates[window];
        // Entries past the noted sizes come from this body or the views within it. Stored in the
        // record, they let take add them again without walking the tree.
        record.candidates.assign(after.begin() + static_cast<std::ptrdiff_t>(candidatesBefore), after.end());
        record.hooks.assign(hookNodes.begin() + static_cast<std::ptrdiff_t>(hooksBefore), hookNodes.end());
        record.nested.assign(renderedLog.begin() + static_cast<std::ptrdiff_t>(renderedBefore),
                             renderedLog.end());
        Rendered& slot = rendered[inner.path];
        // The old tracker would otherwise go on asking for renders on behalf of a body that has
        // been replaced.
        if (slot.tracker)
            slot.tracker->cancel();
        // Has to be read before the assignment below overwrites slot.pass. A new slot has pass 0,
        // while the first render already runs with pass 1, so it is counted.
        if (slot.pass != pass)
            ++taken;
        slot = std::move(record);
        renderedLog.push_back(&slot);
        return body;
    }

    // Several changes before the queued turn give one render. The turn looks at dirty again,
    // because a direct render() or renderIfNeeded() may have done the work by then.
    void setNeedsRender() {
        dirty = true;
        if (scheduled)
            return;
        scheduled = true;
        std::weak_ptr<bool> token = alive;
        Scheduler::main().async([this, token] {
            if (!token.lock())
                return;
            // Reset before render, so that a change made while it runs can queue another turn.
            scheduled = false;
            if (dirty && !rendering)
                render();
        });
    }

    std::shared_ptr<Window> makeWindow(int number) {
        std::weak_ptr<bool> token = alive;
        return std::make_shared<Window>(number, [this, token] {
            if (token.lock())
                setNeedsRender();
        });
    }

    // An element with an id keeps its path when it moves among its siblings, and with it its view
    // and state. One without an id goes by its place: the third in a slot is "2", or "l2" among
    // the labels.
    static std::string componentOf(const Node& child, const char* prefix, std::size_t index) {
        return std::string(prefix) + (child.id.empty() ? std::to_string(index) : "#" + escapedId(child.id));
    }

    void resolveSlot(NodeList& slot, const Context& context, const char* prefix) {
        std::vector<NodeRef> resolved;
        resolved.reserve(slot.size());
        // Null entries are left out of the result but still count in i: in {null, text} the text
        // gets "1", the same path it has when the first child is there.
        for (std::size_t i = 0; i < slot.size(); ++i) {
            const auto& child = slot[i];
            if (!child)
                continue;
            if (auto node = resolve(child, context, componentOf(*child, prefix, i)))
                resolved.push_back(std::move(node));
        }
        slot = std::move(resolved);
    }

    // A section or list the page tree sends a window of (see ui::PageTree).
    static bool isLongList(const Node& node) {
        if (node.role != Role::section && node.role != Role::list)
            return false;
        // Hidden children take no place among the rows and are not counted. A list with exactly
        // lazyThreshold rows shown is still resolved whole.
        return static_cast<std::size_t>(
                   std::count_if(node.children.begin(), node.children.end(), [](const NodeRef& child) {
                       return child && !child->hidden;
                   })) > lazyThreshold;
    }

    // Whether a row (`index` among the rows shown) is in or near a window some page is sent.
    bool inViewport(const std::string& container, std::size_t index) const {
        if (viewports.empty())
            return index < defaultRows;
        // One viewport that reaches the row is enough. A viewport that does not mention this
        // container counts as asking for its first defaultRows rows.
        return std::any_of(viewports.begin(), viewports.end(), [&](const RowRanges& viewport) {
            std::size_t first = 0;
            std::size_t last = defaultRows;
            if (auto asked = viewport.find(container); asked != viewport.end()) {
                // The test keeps the unsigned subtraction from wrapping around. Were the margin
                // 10, a window from 40 to 60 would take in rows 30 to 69, and one from 5 to 25
                // would take in rows 0 to 34.
                first = asked->second.first > realizedMargin ? asked->second.first - realizedMargin : 0;
                last = asked->second.second + realizedMargin;
            }
            return index >= first && index < last;
        });
    }

    // A row presenting a sheet or an alert keeps it, and the state behind it.
    bool presents(const std::string& row) const {
        // shown still describes the last render here, since render replaces it after the build. A
        // slash or an exclamation mark must follow the row's path: "w1/3!sheet0" and
        // "w1/3/1!alert0" keep the row "w1/3", "w1/30!sheet0" does not.
        return std::any_of(shown.begin(), shown.end(), [&](const auto& entry) {
            const std::string& key = entry.first;
            return key.size() > row.size() && key.compare(0, row.size(), row) == 0 &&
                   (key[row.size()] == '/' || key[row.size()] == '!');
        });
    }

    // One of the reasons is enough. A row that meets none of them is not resolved: if it was
    // realized before, its view's record is swept after the build, its tasks are cancelled and its
    // disappear actions run.
    bool wanted(const std::string& container, std::size_t index, const std::string& row) const {
        return inViewport(container, index) || expanded.count("") || expanded.count(container) ||
               keptRows.count(row) || presents(row);
    }

    // A long list's rows: the wanted ones resolved, the others kept by place and identity only.
    void resolveRows(NodeList& slot, const Context& context) {
        // Tells the view whose body is being resolved, so that rowsChanged can find it. Null
        // outside a view's body, as for a list placed directly in a sheet's content.
        if (holdsLazy)
            *holdsLazy = true;
        std::vector<NodeRef> resolved;
        resolved.reserve(slot.size());
        // index counts the rows shown, i the places in the slot. With a hidden child first, the
        // next row without an id has component "1" but index 0: paths go by the one, viewports by
        // the other.
        std::size_t index = 0;
        for (std::size_t i = 0; i < slot.size(); ++i) {
            const auto& child = slot[i];
            if (!child)
                continue;
            const std::string component = componentOf(*child, "", i);
            if (child->hidden) {
                if (auto node = resolve(child, context, component))
                    resolved.push_back(std::move(node));
                continue;
            }
            const std::string path = context.path + "/" + component;
            if (wanted(context.path, index++, path)) {
                if (auto node = resolve(child, context, component))
                    resolved.push_back(std::move(node));
                continue;
            }
            // The row can still be found by its path, though it has no contents. A view becomes a
            // plain group, since no view is made for it here.
            auto row = std::make_shared<Node>();
            row->role = child->role == Role::view ? Role::group : child->role;
            row->id = child->id;
            row->selected = child->selected;
            row->path = path;
            row->enabled = context.enabled && !child->disabled;
            row->window = context.window->number();
            row->unrealized = true;
            resolved.push_back(std::move(row));
        }
        slot = std::move(resolved);
    }

    // The views whose bodies hold long lists render again with the rows wanted now.
    void rowsChanged() {
        // reuse turns a record down when its tracker has fired, so this relies on a cancelled
        // tracker counting as fired. Nothing is rendered yet; the records are merely made unfit
        // for reuse.
        for (auto& [path, record] : rendered)
            if (record.holdsLazy)
                record.tracker->cancel();
        setNeedsRender();
    }

    // Gives a node its path, enabled flag and window, resolves what is inside it, and notes its
    // hooks and active presentations. Returns null for a null node or a deferred one that builds
    // nothing, and the callers leave those out.
    std::shared_ptr<Node> resolve(const NodeRef& in, const Context& context, const std::string& component) {
        if (!in)
            return nullptr;
        if (in->deferred) {
            // Built now, under the tracking of the view whose body holds it.
            auto built = in->deferred();
            if (!built)
                return nullptr;
            // The component was formed from the deferred node's id, so a built node without one
            // takes that id over and agrees with its path.
            if (built->id.empty())
                built->id = in->id;
            return resolve(NodeRef(std::move(built)), context, component);
        }
        // A node only this tree holds (a body just built) becomes the rendered node
        // itself; one held elsewhere too (a kept element, a presentation's content) is copied.
        auto out = in.use_count() == 1 ? std::const_pointer_cast<Node>(in) : std::make_shared<Node>(*in);
        out->path = context.path + "/" + component;
        out->enabled = context.enabled && !in->disabled;
        out->window = context.window->number();
        const Context inner{out->path, out->enabled, context.window};

        if (in->role == Role::view) {
            std::shared_ptr<View> view = in->view;
            // Inputs written by an update may have changed without anyone observing it.
            bool updated = false;
            // A view given in the node is taken as it is. Otherwise the one kept at this path goes
            // on with its state and gets new inputs through updateView; makeView runs when there
            // is none to keep.
            if (!view) {
                auto kept = rendered.find(out->path);
                if (kept != rendered.end() && kept->second.view) {
                    view = kept->second.view;
                    if (in->updateView) {
                        in->updateView(*view);
                        updated = !in->updateObserved;
                    }
                } else if (in->makeView) {
                    view = in->makeView();
                }
            }
            out->view = view; // the rendered tree keeps its views alive
            // An element held elsewhere was copied above, so the original still has its makeView
            // and updateView for the next pass.
            out->makeView = nullptr;
            out->updateView = nullptr;
            out->children.clear();
            if (view)
                if (auto node = renderView(view, inner, out->enabled, updated))
                    out->children.push_back(std::move(node));
        } else {
            // The style gets the original label in a group, and its result takes the label's
            // place. `in` and `out` may be the same node, so the label has to be read before it is
            // cleared.
            if (in->role == Role::button && in->buttonStyle) {
                auto group = std::make_shared<Node>();
                group->role = Role::group;
                group->children = in->label;
                const bool isPressed = pressed.count(out->path) > 0;
                Element styled = in->buttonStyle->makeBody({Element(group), isPressed});
                out->label.clear();
                if (!styled.empty())
                    out->label.push_back(styled.shared());
            }
            if (isLongList(*out))
                resolveRows(out->children, inner);
            else
                resolveSlot(out->children, inner, "");
            resolveSlot(out->label, inner, "l");
            resolveSlot(out->header, inner, "h");
            resolveSlot(out->footer, inner, "f");
            resolveSlot(out->overlays, inner, "o");
            resolveSlot(out->accessories, inner, "a");
            resolveSlot(out->contextMenu, inner, "m");
            resolveSlot(out->toolbar, inner, "t");
        }

        // Added after the contents were resolved, so a body resolved afresh lists inner nodes
        // before outer ones, and runHooks follows that order.
        if (!in->onAppear.empty() || !in->onDisappear.empty() || !in->tasks.empty() || !in->changes.empty())
            hookNodes.push_back(out);
        for (std::size_t i = 0; i < out->presentations.size(); ++i) {
            const Presentation& presentation = out->presentations[i];
            if (!presentation.isPresented || !presentation.isPresented())
                continue;
            // The first presentation of the node "w1/3", if a sheet, gets "w1/3!sheet0", followed
            // by a colon and the identity if it has one. A new identity therefore makes a new key:
            // the old sheet is dismissed and the new one gets its own window.
            std::string key = out->path + "!" + kindName(presentation.kind) + std::to_string(i);
            if (!presentation.identity.empty())
                key += ":" + escapedId(presentation.identity);
            candidates[out->window].push_back({std::move(key), &presentation, nullptr, out});
        }
        return out;
    }

    std::shared_ptr<Node> alertButton(const Element& label, ButtonRole role,
                                      std::optional<KeyboardShortcut> shortcut, Work action) {
        Element button = Button(label, std::move(action)).role(role);
        if (shortcut)
            button.keyboardShortcut(*shortcut);
        return button.shared();
    }

    // Builds the layer that shows `candidate` over `over`; returns the window
    // of a sheet (the next layer goes over it) or none.
    std::shared_ptr<Window> present(const Candidate& candidate, const std::shared_ptr<Window>& over,
                                    std::map<std::string, std::shared_ptr<Window>>& nextSheetWindows,
                                    std::map<std::string, Shown>& nextShown) {
        auto layer = std::make_shared<Node>();
        // The key serves as the layer's path, so the paths of its contents begin with it and do
        // not clash with those of the presenter's layer.
        layer->path = candidate.key;
        layer->window = over->number();
        const Presentation::Kind kind =
            candidate.external ? candidate.external->kind : candidate.presentation->kind;
        SheetControl control;
        if (candidate.external)
            control = over->controlFor(candidate.external);
        // An external presentation is taken down through its control, a declared one by clearing
        // its binding.
        std::function<void()> clear = candidate.external
                                          ? std::function<void()>([control] { control.cancel(); })
                                          : candidate.presentation->clearBinding;
        layer->action = clear; // dismissing the layer
        std::shared_ptr<Window> sheetWindow;

        if (kind == Presentation::Kind::sheet) {
            layer->role = Role::sheet;
            auto existing = sheetWindows.find(candidate.key);
            sheetWindow = existing != sheetWindows.end() ? existing->second : makeWindow(nextWindowNumber++);
            nextSheetWindows[candidate.key] = sheetWindow;
            layer->window = sheetWindow->number();
            NodeRef content = candidate.external ? NodeRef(candidate.external->body().shared())
                                                 : NodeRef(candidate.presentation->content);
            // The flag starts at true, so a disabled presenter does not disable its sheet. With
            // the sheet's own window in the context, what the content presents is listed under
            // that window and goes over the sheet.
            if (auto node = resolve(content, Context{layer->path, true, sheetWindow}, "c"))
                layer->children.push_back(std::move(node));
        } else if (kind == Presentation::Kind::fileChooser) {
            layer->role = Role::fileChooser;
            layer->text = candidate.presentation->title;
            // Joined with commas: {"png", "jpg"} gives "png,jpg", and no types give an empty
            // string.
            std::string types;
            for (const auto& type : candidate.presentation->allowedTypes)
                types += (types.empty() ? "" : ",") + type;
            layer->layout["allowedTypes"] = types;
            auto onChoose = candidate.presentation->onChooseFile;
            // Dismissing counts as choosing nothing: onChoose gets an empty optional once the
            // binding is cleared.
            layer->action = [clear, onChoose] {
                clear();
                if (onChoose)
                    onChoose(std::nullopt);
            };
            auto onFailure = candidate.presentation->onChooseFailure;
            layer->setValue = [clear, onChoose, onFailure](std::string path) {
                clear();
                // A chooser that can fail gives only absolute paths.
                if (onFailure && path.front() != '/')
                    onFailure("“" + path + "” is not the path of an item on this computer.");
                else if (onChoose)
                    onChoose(path);
            };
        } else {
            layer->role = Role::alert;
            const auto& title =
                candidate.external ? candidate.external->title : candidate.presentation->title;
            const auto& message =
                candidate.external ? candidate.external->message : candidate.presentation->message;
            const auto& buttons =
                candidate.external ? candidate.external->buttons : candidate.presentation->buttons;
            layer->text = title;
            layer->style = kind == Presentation::Kind::confirmationDialog ? "dialog" : "alert";
            if (kind == Presentation::Kind::confirmationDialog && !candidate.presentation->titleVisible)
                layer->layout["titleVisibility"] = "hidden";
            if (candidate.presentation && candidate.presentation->severity == AlertSeverity::critical)
                layer->layout["severity"] = "critical";
            std::vector<std::shared_ptr<Node>> content;
            if (message)
                content.push_back(Verbatim(*message).identifier("message").shared());
            // A declared presentation clears its binding first, so an action that sets it again is
            // not undone. An external one runs the action first and then ends, with false for a
            // cancel button and true for the other roles.
            auto wrap = [&](Work action, ButtonRole role) -> Work {
                if (candidate.external)
                    return [control, action, role] {
                        if (action)
                            action();
                        control.end(role != ButtonRole::cancel);
                    };
                return [clear, action] {
                    if (clear)
                        clear();
                    if (action)
                        action();
                };
            };
            // Without buttons of its own the alert gets an OK button that does nothing but dismiss
            // it.
            if (buttons.empty()) {
                content.push_back(alertButton(Verbatim("OK"), ButtonRole::none,
                                              KeyboardShortcut::defaultAction(), wrap({}, ButtonRole::none)));
            } else {
                for (const auto& button : buttons)
                    content.push_back(alertButton(button.label, button.role, button.shortcut,
                                                  wrap(button.action, button.role)));
            }
            // The icon comes last, so the message and buttons keep their paths; the window draws it first.
            if (candidate.presentation && candidate.presentation->icon)
                content.push_back(Image(*candidate.presentation->icon).identifier("alert-icon").shared());
            // Components go by place: with a message, two buttons and an icon they are 0, 1, 2 and
            // 3. Without a message the first button has 0.
            for (std::size_t i = 0; i < content.size(); ++i)
                if (auto node = resolve(content[i], Context{layer->path, true, over}, std::to_string(i)))
                    layer->children.push_back(std::move(node));
        }

        candidate.presenter->presented = layer;
        Shown record;
        if (candidate.presentation)
            record.presentation = *candidate.presentation;
        record.external = static_cast<bool>(candidate.external);
        nextShown[candidate.key] = std::move(record);
        layers.push_back(layer);
        return sheetWindow;
    }

    // Builds the main window's layer, then goes up one window at a time. The loop continues after
    // a sheet, whose window can present in turn; an alert or a file chooser ends the stack,
    // because present returns no window for it.
    void buildLayers(std::map<std::string, std::shared_ptr<Window>>& nextSheetWindows,
                     std::map<std::string, Shown>& nextShown, std::map<int, std::string>& nextShownByWindow) {
        layers.clear();
        auto windowNode = std::make_shared<Node>();
        windowNode->role = Role::window;
        windowNode->path = "w1";
        windowNode->window = mainWindow->number();
        const NodeRef rootNode = Embed(root).shared();
        if (auto node = resolve(rootNode, Context{"w1", true, mainWindow}, "root"))
            windowNode->children.push_back(std::move(node));
        layers.push_back(windowNode);
        if (undo)
            undo->undoActionName(); // the window's undo item follows the proxy

        // A presenter kept from the last render may have shown something then.
        for (const auto& [number, list] : candidates)
            for (const auto& candidate : list)
                candidate.presenter->presented = nullptr;
        std::shared_ptr<Window> current = mainWindow;
        std::shared_ptr<Node> currentLayer = windowNode;
        while (current) {
            // A copy, so the external presentations added below stay out of the list the render
            // shares.
            auto list = candidates[current->number()];
            for (const auto& external : current->externalPresentations())
                if (external->open)
                    list.push_back(
                        {"w" + std::to_string(current->number()) + "!x" + std::to_string(external->id),
                         nullptr, external, currentLayer});
            if (list.empty())
                break;
            // The first candidate wins unless the one shown last time is still there. With an
            // alert up, a sheet asked for in the same window waits until the alert has gone.
            const Candidate* chosen = &list.front();
            if (auto previous = shownByWindow.find(current->number()); previous != shownByWindow.end())
                for (const auto& candidate : list)
                    if (candidate.key == previous->second)
                        chosen = &candidate;
            nextShownByWindow[current->number()] = chosen->key;
            const Candidate picked = *chosen;
            current = present(picked, current, nextSheetWindows, nextShown);
            currentLayer = std::const_pointer_cast<Node>(layers.back());
        }
    }

    // Follows the path down from the layer: each node's path begins with its parent's.
    static NodeRef findIn(const NodeRef& layer, const std::string& path) {
        NodeRef node = layer;
        auto within = [&](const std::string& prefix) { return inside(path, prefix); };
        // A sheet's or alert's contents have paths that continue the presenter's with an
        // exclamation mark, not a slash. In the layer below, the search ends without a result at
        // the presenter, and find goes on to the next layer.
        if (!node || (!samePath(node->path, path) && !within(node->path)))
            return nullptr;
        while (node && !samePath(node->path, path)) {
            NodeRef next;
            for (const auto* slot :
                 {&node->children, &node->label, &node->header, &node->footer, &node->overlays,
                  &node->accessories, &node->contextMenu, &node->toolbar}) {
                for (const auto& child : *slot)
                    if (child && (samePath(child->path, path) || within(child->path))) {
                        next = child;
                        break;
                    }
                if (next)
                    break;
            }
            // Null when no child leads on, which ends the loop and is the result for an unknown
            // path.
            node = next;
        }
        return node;
    }

    // The order matters: build the layers, swap in the new records, sweep unused views, dismiss,
    // close windows, run hooks, tell the listeners. Dismiss actions and hooks run while rendering
    // is still set, so a render asked for there is queued instead of nested.
    void render() {
        if (rendering) {
            setNeedsRender();
            return;
        }
        rendering = true;
        // Cleared before the build, so a change that comes during it sets dirty again and is not
        // lost.
        dirty = false;
        if (tracker)
            tracker->cancel();

        // The last render's tree and views stay alive until its closures have run.
        auto previousLayers = layers;
        std::map<std::string, std::shared_ptr<Window>> nextSheetWindows;
        std::map<std::string, Shown> nextShown;
        std::map<int, std::string> nextShownByWindow;
        candidates.clear();
        hookNodes.clear();
        renderedLog.clear();
        ++pass;
        taken = 0;
        std::weak_ptr<bool> token = alive;
        tracker =
            withObservationTracking([&] { buildLayers(nextSheetWindows, nextShown, nextShownByWindow); },
                                    [this, token] {
                                        if (token.lock())
                                            setNeedsRender();
                                    });
        // Up to here shown, shownByWindow and sheetWindows describe the last render, and the build
        // reads them to keep rows, presentations and windows. They can be replaced only now.
        auto previousShown = std::exchange(shown, std::move(nextShown));
        shownByWindow = std::move(nextShownByWindow);
        auto previousWindows = std::exchange(sheetWindows, std::move(nextSheetWindows));
        candidates.clear();
        // Views no longer on screen stop listening; the last render's stay alive till its end.
        std::vector<std::shared_ptr<View>> previousViews;
        // taken counts the records marked in this pass, and size() falls with each erase, so the
        // loop ends once nothing unused is left. With 100 records and 98 taken it stops after the
        // second erase; with 100 taken it does not start.
        for (auto it = rendered.begin(); taken != rendered.size() && it != rendered.end();) {
            if (it->second.pass == pass) {
                ++it;
                continue;
            }
            it->second.tracker->cancel();
            previousViews.push_back(std::move(it->second.view));
            it = rendered.erase(it);
        }
        renderedLog.clear();
        ++revision;

        // Presentations that went away: one whose binding still holds (its
        // parent closed, or another took its place) has it cleared now.
        for (auto& [key, record] : previousShown) {
            // A key that is still shown goes on as before. The record of an external presentation
            // holds no binding or dismiss action to use here.
            if (shown.count(key) || record.external)
                continue;
            const auto& presentation = record.presentation;
            // If the current identity differs, the binding already stands for another item, and
            // clearing it would take that one away.
            const bool stillBound =
                presentation.isPresented && presentation.isPresented() &&
                (!presentation.currentIdentity || presentation.currentIdentity() == presentation.identity);
            if (stillBound && presentation.clearBinding)
                presentation.clearBinding();
            if (presentation.onDismiss)
                presentation.onDismiss();
        }
        for (auto& [key, window] : previousWindows)
            if (!sheetWindows.count(key))
                window->close();

        runHooks();
        hookNodes.clear();
        // Reset before the listeners, so that one of them may render at once. They are called from
        // a copy, because a listener can add another through onRender and make the vector
        // reallocate.
        rendering = false;
        for (auto& listener : std::vector(listeners))
            listener();
    }

    // Compares the hook nodes of this pass with the last one's by path. Paths that are gone come
    // first: their tasks are cancelled and their disappear actions run. New paths then get their
    // appear actions and tasks, while those that stay keep their tasks and have their changes
    // compared.
    void runHooks() {
        std::map<std::string, Hooks> now;
        std::set<std::string> present;
        for (const auto& node : hookNodes)
            present.insert(node->path);
        std::vector<Work> disappearing;
        for (auto& [path, hooks] : appeared) {
            if (!present.count(path)) {
                for (auto& task : hooks.tasks)
                    task.cancel();
                for (auto& action : hooks.disappear)
                    disappearing.push_back(action);
            }
        }
        for (auto& action : disappearing)
            if (action)
                action();
        for (const auto& node : hookNodes) {
            auto previous = appeared.find(node->path);
            Hooks hooks;
            // Taken from the new node in each pass, so the actions that run in the end are those
            // of the last render the node was in.
            hooks.disappear = node->onDisappear;
            for (const auto& change : node->changes)
                hooks.values.push_back(change.value);
            if (previous == appeared.end()) {
                for (const auto& action : node->onAppear)
                    if (action)
                        action();
                for (const auto& task : node->tasks)
                    hooks.tasks.push_back(Task::onMain(task.work, task.priority));
            } else {
                hooks.tasks = previous->second.tasks;
                // Values are matched by place up to the end of the shorter list. A change added
                // since the last render has no earlier value and is first compared in the next
                // one.
                for (std::size_t i = 0; i < node->changes.size() && i < previous->second.values.size(); ++i)
                    node->changes[i].compare(previous->second.values[i]);
            }
            now[node->path] = std::move(hooks);
        }
        appeared = std::move(now);
    }
};

// The first render is queued, not run, so the layers stay empty until the scheduler's turn or a
// direct call to render.
ViewHost::ViewHost(std::shared_ptr<View> root, std::shared_ptr<UndoProxy> undoProxy)
    : impl_(std::make_unique<Impl>()) {
    impl_->root = std::move(root);
    impl_->undo = std::move(undoProxy);
    impl_->mainWindow = impl_->makeWindow(1);
    impl_->setNeedsRender();
}

ViewHost::~ViewHost() {
    // Expires the token first, so a callback that fires during the cancelling below leaves the
    // host alone.
    impl_->alive.reset();
    if (impl_->tracker)
        impl_->tracker->cancel();
    for (auto& [path, record] : impl_->rendered)
        record.tracker->cancel();
    // Running tasks are cancelled, but the disappear actions are not run here.
    for (auto& [path, hooks] : impl_->appeared)
        for (auto& task : hooks.tasks)
            task.cancel();
}

void ViewHost::render() {
    impl_->render();
}
void ViewHost::renderIfNeeded() {
    // Does nothing during a render; a change made meanwhile has its own turn queued.
    if (impl_->dirty && !impl_->rendering)
        impl_->render();
}
bool ViewHost::needsRender() const {
    return impl_->dirty;
}
const std::vector<NodeRef>& ViewHost::layers() const {
    return impl_->layers;
}
// Null before the first render.
NodeRef ViewHost::frontmost() const {
    return impl_->layers.empty() ? nullptr : impl_->layers.back();
}

NodeRef ViewHost::find(const std::string& path) const {
    for (const auto& layer : impl_->layers)
        if (auto node = Impl::findIn(layer, path))
            return node;
    return nullptr;
}

// 0 is the main window, higher numbers lie further in front, and -1 means that no layer has the
// path.
int ViewHost::layerOf(const std::string& path) const {
    for (std::size_t i = 0; i < impl_->layers.size(); ++i)
        if (Impl::findIn(impl_->layers[i], path))
            return static_cast<int>(i);
    return -1;
}

// Goes up by one per render, before the dismiss actions, hooks and listeners run, so a listener
// already reads the new number.
std::uint64_t ViewHost::revision() const {
    return impl_->revision;
}
const std::shared_ptr<Window>& ViewHost::window() const {
    return impl_->mainWindow;
}
const std::shared_ptr<UndoProxy>& ViewHost::undoProxy() const {
    return impl_->undo;
}

void ViewHost::setPressed(const std::string& path, bool pressed) {
    // The set is changed whether or not a node is found at the path; resolve looks the path up
    // when it styles a button.
    if (pressed)
        impl_->pressed.insert(path);
    else
        impl_->pressed.erase(path);
    // Only a styled button draws itself pressed: the innermost view around it draws it again.
    const auto button = find(path);
    if (!button || !button->buttonStyle)
        return;
    // The paths of the views around the button are prefixes of its own, so the longest is the
    // innermost. With its tracker cancelled reuse rejects that body, while the bodies of the views
    // around it are patched and not evaluated.
    Impl::Rendered* innermost = nullptr;
    std::size_t depth = 0;
    for (auto& [viewPath, record] : impl_->rendered)
        if (path.size() > viewPath.size() && path.compare(0, viewPath.size(), viewPath) == 0 &&
            path[viewPath.size()] == '/' && viewPath.size() >= depth) {
            innermost = &record;
            depth = viewPath.size();
        }
    if (innermost)
        innermost->tracker->cancel();
    impl_->setNeedsRender();
}

void ViewHost::onRender(std::function<void()> callback) {
    impl_->listeners.push_back(std::move(callback));
}

// Leaves the work to the queued render, unlike realizeRows, letGoOfRows and keepRealized, which
// bring the tree up to date themselves.
void ViewHost::setViewports(std::vector<RowRanges> viewports) {
    if (viewports == impl_->viewports)
        return;
    impl_->viewports = std::move(viewports);
    impl_->rowsChanged();
}

void ViewHost::realizeRows(const std::string& containerPath) {
    if (impl_->expanded.insert(containerPath).second)
        impl_->rowsChanged();
    // Runs even if the container was expanded before, so a pending change is in the tree too on
    // return. During a render it does nothing, and the rows come with the queued one.
    renderIfNeeded();
}

void ViewHost::letGoOfRows(const std::vector<std::string>& keep) {
    // The rows to keep are added before the containers collapse, and the render follows both
    // steps, so their views are not swept in between. Comparing sizes shows whether a row was new.
    const auto before = impl_->keptRows.size();
    impl_->keptRows.insert(keep.begin(), keep.end());
    if (impl_->expanded.empty() && impl_->keptRows.size() == before)
        return;
    impl_->expanded.clear();
    impl_->rowsChanged();
    renderIfNeeded();
}

void ViewHost::keepRealized(const std::string& rowPath) {
    // A row that is already kept changes nothing, so no view is made to render again.
    if (!impl_->keptRows.insert(rowPath).second)
        return;
    impl_->rowsChanged();
    renderIfNeeded();
}

} // namespace pane::ui
