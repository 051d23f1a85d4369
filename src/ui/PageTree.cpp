/*
 * Turns the layers a host has rendered into JSON for one page, either as a whole tree or as a
 * patch between two trees. frameOf takes a snapshot of the host, project builds PageNodes from it
 * for one viewport, and the writers serialize the result. A subtree with no lazy container in it
 * is cached on its rendered node under a mutex, so later projections share the same PageNode. The
 * diff leans on that sharing, since equal pointers end its descent at once; elsewhere it compares
 * property text and child paths, so a path has to identify a child among its siblings.
 */
#include "ui/PageTree.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "ui/JsonWriter.h"
#include "ui/Undo.h"

namespace pane::ui {

namespace {

std::mutex cacheMutex; // guards Node::pageCache

bool mayBeLazy(Role role) {
    return role == Role::section || role == Role::list;
}

double estimatedRowHeight(Role role) {
    return role == Role::section ? 44 : 28;
}

// Null and hidden nodes drop out here, before any windowing, so first, total and the viewport's
// row numbers count visible rows only. The result borrows raw pointers, so the node vector must
// outlive it.
std::vector<const Node*> visible(const std::vector<NodeRef>& nodes) {
    std::vector<const Node*> result;
    result.reserve(nodes.size());
    for (const auto& node : nodes)
        if (node && !node->hidden)
            result.push_back(node.get());
    return result;
}

// The longest run of rows in `window` the host has realized: a page is sent no row
// before the host has made it, and keeps the rows it has until then.
std::pair<std::size_t, std::size_t> realizedRun(const std::vector<const Node*>& rows,
                                                std::pair<std::size_t, std::size_t> window) {
    // Starts as an empty run at the window's start, which is what comes back if no row in the
    // window is realized.
    std::pair<std::size_t, std::size_t> best{window.first, window.first};
    for (std::size_t i = window.first; i < window.second;) {
        if (rows[i]->unrealized) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < window.second && !rows[end]->unrealized)
            ++end;
        // Strictly longer, so the earlier of two equal runs wins. With rows 0 to 5 in the window
        // and only row 2 unrealized, the runs are [0, 2) and [3, 6), and [3, 6) is returned.
        if (end - i > best.second - best.first)
            best = {i, end};
        i = end;
    }
    return best;
}

// Builds page nodes recursively for one viewport. It reads and writes Node::pageCache without
// locking, so cacheMutex must be held by whoever calls it.
class Projector {
public:
    explicit Projector(const Viewport& viewport) : viewport_(viewport) {}

    PageRef project(const Node& node) {
        // A hit skips the whole subtree and hands out the same pointer as before, which the diff
        // recognizes as unchanged.
        if (node.pageCache.value)
            return std::static_pointer_cast<const PageNode>(node.pageCache.value);
        auto page = std::make_shared<PageNode>();
        page->path = node.path;
        page->role = node.role;
        JsonWriter properties(page->properties, JsonWriter::Members{});
        writeOwnProperties(properties, node);
        const auto& slots = nodeSlots();
        for (std::size_t s = 0; s < slotCount; ++s) {
            // The index s means the same slot in the nodeSlots table and in PageNode::slots, so
            // both must keep one order.
            auto rows = visible(node.*slots[s].member);
            std::size_t begin = 0;
            std::size_t end = rows.size();
            // Only slot 0 is windowed, and the limit is exclusive: 100 visible rows are sent
            // whole, 101 make the container lazy.
            if (s == 0 && mayBeLazy(node.role) && rows.size() > lazyThreshold) {
                page->lazy = true;
                page->total = rows.size();
                page->estimate = estimatedRowHeight(node.role);
                // The run can be shorter than the window. With 300 rows, no request from the page
                // and only rows 0 to 39 realized, the window is [0, 60) and the run [0, 40), so
                // first is 0 and total stays 300.
                std::tie(begin, end) = realizedRun(rows, window(node.path, rows.size()));
                page->first = begin;
            }
            auto& out = page->slots[s];
            out.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                auto child = project(*rows[i]);
                // One lazy descendant marks its ancestors up to the layer, which keeps them all
                // out of the cache.
                page->holdsLazy = page->holdsLazy || child->holdsLazy;
                out.push_back(std::move(child));
            }
        }
        // Comes after the slot loop because it appends to slots[0], and before holdsLazy is
        // settled because it sets lazy.
        if (node.choices)
            projectChoices(node, *page);
        page->holdsLazy = page->holdsLazy || page->lazy;
        PageRef result = std::move(page);
        // A lazy node's rows depend on the viewport, so caching it would show one page the window
        // of another.
        if (!result->holdsLazy)
            node.pageCache.value = result; // the same for every viewport
        return result;
    }

private:
    // A long picker is sent its selected option until the page opens its menu and asks for all.
    // (Only pickers of many options keep them as data, so such a picker is always lazy.)
    void projectChoices(const Node& picker, PageNode& page) const {
        const auto& choices = *picker.choices;
        const std::size_t count = choices.items.size();
        // With nothing selected the first option stands in. With option 7 of 300 selected the
        // range is [7, 8); with no options it is empty.
        std::size_t begin = choices.selected == PickerChoices::none ? 0 : choices.selected;
        std::size_t end = std::min(begin + 1, count);
        // An entry for the picker's path, whatever its range, switches from the single option to
        // the requested window.
        if (viewport_.count(picker.path))
            std::tie(begin, end) = window(picker.path, count);
        page.lazy = true;
        page.first = begin;
        page.total = count;
        auto& out = page.slots[0];
        out.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            auto option = std::make_shared<PageNode>();
            option->path = choicePath(picker, i);
            option->role = Role::option;
            JsonWriter properties(option->properties, JsonWriter::Members{});
            properties.member("role", roleName(Role::option));
            properties.member("title", choices.items[i].title);
            // Options inherit the picker's disabled state, so disabling the picker changes the
            // properties of its options too.
            if (!picker.enabled || choices.items[i].disabled)
                properties.member("disabled", true);
            properties.member("selected", i == choices.selected);
            out.push_back(std::move(option));
        }
    }

    // The range to send of `count` rows, before unrealized rows are taken out. A request for [50,
    // 70) widens to [30, 90), or to [30, 75) if there are just 75 rows.
    std::pair<std::size_t, std::size_t> window(const std::string& path, std::size_t count) const {
        std::size_t first = 0;
        std::size_t last = defaultRows;
        if (auto asked = viewport_.find(path); asked != viewport_.end()) {
            // Tested before subtracting because the type is unsigned: a request starting at row 5
            // would otherwise wrap around instead of starting at 0.
            first = asked->second.first > margin ? asked->second.first - margin : 0;
            last = asked->second.second + margin;
        }
        last = std::min(last, count);
        // A request past the end, as after the list has shrunk, becomes an empty range at `count`,
        // so first never exceeds last.
        first = std::min(first, last);
        return {first, last};
    }

    // Held by reference, so the viewport must outlive the projector.
    const Viewport& viewport_;
};

void writeNodeIn(JsonWriter& out, const PageNode& node, std::string_view parent);

void writeSlots(JsonWriter& out, const PageNode& node) {
    const auto& slots = nodeSlots();
    for (std::size_t s = 0; s < slotCount; ++s) {
        // Empty slots are left out, except a lazy container's slot 0, which is written as an empty
        // array beside its "rows" even when no row could be sent.
        if (node.slots[s].empty() && !(s == 0 && node.lazy))
            continue;
        out.key(slots[s].name).beginArray();
        for (const auto& child : node.slots[s])
            writeNodeIn(out, *child, node.path);
        out.endArray();
    }
    if (node.lazy) {
        out.key("rows").beginObject();
        out.member("first", static_cast<std::uint64_t>(node.first));
        out.member("total", static_cast<std::uint64_t>(node.total));
        out.member("estimate", node.estimate);
        out.endObject();
    }
}

// Roles the page draws one element per child of, so children can be inserted,
// moved and removed in place.
bool keyedChildren(Role role) {
    switch (role) {
    case Role::form:
    case Role::section:
    case Role::list:
    case Role::hstack:
    case Role::vstack:
    case Role::zstack:
    case Role::group:
    case Role::view:
    case Role::label:
        return true;
    // For other roles, a changed set or order of children in slot 0 replaces the whole node.
    default:
        return false;
    }
}

bool samePaths(const std::vector<PageRef>& a, const std::vector<PageRef>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const PageRef& x, const PageRef& y) { return x->path == y->path; });
}

// The positions (in `sequence`) of a longest increasing subsequence of it.
std::vector<bool> longestIncreasing(const std::vector<std::size_t>& sequence) {
    std::vector<std::size_t> tails; // index into sequence of the smallest tail of each length
    std::vector<std::size_t> parent(sequence.size(), SIZE_MAX);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        // Finds the first tail not smaller than this value. An equal value takes that tail's place
        // instead of extending the run, so the run is strictly increasing.
        auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                   [&](std::size_t t, std::size_t v) { return sequence[t] < v; });
        if (at != tails.begin())
            parent[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(sequence.size(), false);
    // Walks back from the end of the longest run; SIZE_MAX marks its start, and also an empty
    // sequence. For 0, 3, 1 the tails end as positions 0 and 2, so 0 and 1 are kept and 3 is not.
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = parent[i])
        kept[i] = true;
    return kept;
}

// Writes patch operations into an array the caller has already opened. They are meant to be
// applied in order, since later ones name siblings that earlier ones put in place.
class Differ {
public:
    explicit Differ(JsonWriter& out) : out_(out) {}

    void node(const PageNode& before, const PageNode& after) {
        // Unchanged cached subtrees are the same object in both trees, so the diff stops here
        // without reading them.
        if (&before == &after)
            return;
        // Slot 0 of a keyed role can be patched child by child. The remaining slots have no such
        // operations, so different paths there force a replace.
        const bool keyed = keyedChildren(after.role);
        bool same = before.properties == after.properties && before.lazy == after.lazy;
        for (std::size_t s = keyed ? 1 : 0; same && s < slotCount; ++s)
            same = samePaths(before.slots[s], after.slots[s]);
        if (!same) {
            replace(after);
            return;
        }
        // Reports a moved window or a new total even when the rows sent are the same, because the
        // page sizes its scroll bar from these.
        if (after.lazy && (before.first != after.first || before.total != after.total)) {
            begin("rows").member("path", after.path);
            out_.member("first", static_cast<std::uint64_t>(after.first));
            out_.member("total", static_cast<std::uint64_t>(after.total));
            out_.member("estimate", after.estimate).endObject();
        }
        if (keyed)
            children(after.path, before.slots[0], after.slots[0]);
        // Pairing by index is valid because the slots visited here were found to have equal paths
        // above; otherwise the node was replaced.
        for (std::size_t s = keyed ? 1 : 0; s < slotCount; ++s)
            for (std::size_t i = 0; i < after.slots[s].size(); ++i)
                node(*before.slots[s][i], *after.slots[s][i]);
    }

    void children(const std::string& parent, const std::vector<PageRef>& before,
                  const std::vector<PageRef>& after) {
        if (samePaths(before, after)) {
            for (std::size_t i = 0; i < after.size(); ++i)
                node(*before[i], *after[i]);
            return;
        }
        // The keys view path strings owned by the nodes, which `before` and `after` keep alive for
        // the whole call.
        std::unordered_map<std::string_view, std::size_t> old;
        old.reserve(before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            old.emplace(before[i]->path, i);
        std::unordered_map<std::string_view, bool> kept;
        for (const auto& child : after)
            kept.emplace(child->path, true);
        // Removals go first, so the inserts and moves that follow work on surviving siblings only.
        for (const auto& child : before)
            if (!kept.count(child->path))
                begin("remove").member("path", child->path).endObject();

        // Children that keep their order stay; the others move before their successor.
        std::vector<std::size_t> positions;
        // Maps an entry of `positions` back to its index in `after`, as new children have no entry
        // there.
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (auto found = old.find(after[i]->path); found != old.end()) {
                positions.push_back(found->second);
                at.push_back(i);
            }
        std::vector<bool> stays(after.size(), false);
        const auto increasing = longestIncreasing(positions);
        for (std::size_t k = 0; k < positions.size(); ++k)
            stays[at[k]] = increasing[k];
        // Runs from last to first so that the sibling named in "before" is already in its final
        // place. From a, b, c, d to a, d, b, x: c is removed, x is inserted last, b stays, d moves
        // before b, and a stays.
        for (std::size_t i = after.size(); i-- > 0;) {
            const auto& child = *after[i];
            auto writeBefore = [&] {
                out_.key("before");
                if (i + 1 < after.size())
                    out_.value(after[i + 1]->path);
                else
                    out_.null();
            };
            // A new child is written whole and needs no diff; a known one is moved if necessary
            // and then compared with its old self.
            auto found = old.find(child.path);
            if (found == old.end()) {
                begin("insert").member("parent", parent);
                writeBefore();
                out_.key("node");
                writePageNode(out_, child);
                out_.endObject();
                continue;
            }
            if (!stays[i]) {
                begin("move").member("path", child.path);
                writeBefore();
                out_.endObject();
            }
            node(*before[found->second], child);
        }
    }

private:
    JsonWriter& begin(const char* op) {
        out_.beginObject();
        return out_.member("op", op);
    }
    void replace(const PageNode& after) {
        begin("replace").member("path", after.path);
        out_.key("node");
        writePageNode(out_, after);
        out_.endObject();
    }

    JsonWriter& out_;
};

// A node inside a written subtree carries its path after its parent's and a
// slash ("sub"), which the page joins again: most of a tree's bytes were paths.
void writeNodeIn(JsonWriter& out, const PageNode& node, std::string_view parent) {
    const std::string_view path = node.path;
    out.beginObject();
    // The length test keeps the index of the slash in range and "sub" from being empty. Under
    // "a/b", the path "a/b/3" is written as "3", while "a/bc" has no slash at that point and is
    // written in full.
    if (!parent.empty() && path.size() > parent.size() + 1 && path.substr(0, parent.size()) == parent &&
        path[parent.size()] == '/')
        out.member("sub", path.substr(parent.size() + 1));
    else
        out.member("path", path);
    out.raw(node.properties, true);
    writeSlots(out, node);
    out.endObject();
}

} // namespace

Frame frameOf(const ViewHost& host) {
    Frame frame;
    frame.revision = host.revision();
    frame.layers = host.layers();
    JsonWriter undo(frame.undo);
    const auto& proxy = host.undoProxy();
    // Without an undo proxy, or with nothing to undo, the text is JSON null. It is stored already
    // encoded, and writePageTree puts it in raw.
    if (proxy && proxy->canUndo())
        undo.value(proxy->undoActionName());
    else
        undo.null();
    return frame;
}

PageTree project(const Frame& frame, const Viewport& viewport) {
    // Held for the whole projection, because the recursion reads and fills caches at every level
    // and nodes may be shared with a projection on another thread.
    std::lock_guard lock(cacheMutex);
    PageTree tree;
    tree.revision = frame.revision;
    tree.undo = frame.undo;
    Projector projector(viewport);
    for (const auto& layer : frame.layers)
        if (layer)
            tree.layers.push_back(projector.project(*layer));
    return tree;
}

void writePageNode(JsonWriter& out, const PageNode& node) {
    // The empty parent makes the top node carry its full path, which gives the page a base for
    // each "sub" inside it.
    writeNodeIn(out, node, {});
}

void writePageTree(JsonWriter& out, const PageTree& tree) {
    out.beginObject();
    out.member("revision", tree.revision);
    out.key("layers").beginArray();
    for (const auto& layer : tree.layers)
        writePageNode(out, *layer);
    out.endArray();
    out.key("undo").raw(tree.undo);
    out.endObject();
}

// Covers the layers only: revision and undo are not compared, so two trees that differ just in
// those give an empty array.
void writePatch(JsonWriter& out, const PageTree& before, const PageTree& after) {
    out.beginArray();
    Differ(out).children("", before.layers, after.layers);
    out.endArray();
}

} // namespace pane::ui
