/*
 * Searches a host's rendered node tree and performs actions on the nodes it finds. Scope walks its
 * roots with the recursive visit(), while a Rows object realizes long lists on the way down and
 * lets go of them once the search ends; matches come back wrapped in Found. TestDriver makes
 * scopes from the host's layers and sends its actions through run(), which hands the host a path,
 * keeps the refusal and then settles scheduler and render. Whatever realizes rows here must also
 * let go of them afterwards.
 */
#include "ui/TestDriver.h"

#include <algorithm>
#include <functional>

#include "platform/KeyState.h"
#include "ui/TextRenderer.h"

namespace pane::ui {

namespace {

// Looks at direct children only; a long list further down is noticed when visit() reaches the node
// that holds it.
bool holdsUnrealized(const Node& node) {
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const NodeRef& child) { return child && child->unrealized; });
}

// A search's realized rows: the long lists it looked through, whole, until it ends.
class Rows {
public:
    explicit Rows(ViewHost* host) : host_(host) {}
    // A copy would carry the same containers and let go of their rows a second time.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // Returns the node to walk on with. After realizing, the tree is asked for the path again,
    // because the node passed in may still hold the placeholders; if the path is gone, the old
    // node has to do.
    NodeRef realized(const NodeRef& node) {
        if (!host_ || !holdsUnrealized(*node))
            return node;
        host_->realizeRows(node->path);
        containers_.push_back(node->path);
        const auto fresh = host_->find(node->path);
        return fresh ? fresh : node;
    }

    // Keeps the rows holding what was found and lets go of the others.
    void finish(const std::vector<NodeRef>& found) {
        if (!host_ || containers_.empty())
            return;
        std::vector<std::string> keep;
        // With container "0/list" and found path "0/list/r7/label", the search for the next
        // separator starts at index 7, past the slash, and "0/list/r7" is kept. The slash test
        // stops "0/list2/r1" from counting as inside "0/list". A path with no further separator is
        // kept whole, and a null node, from a search without a match, is passed over.
        for (const auto& node : found)
            for (const auto& container : containers_)
                if (node && node->path.size() > container.size() + 1 &&
                    node->path.compare(0, container.size(), container) == 0 &&
                    node->path[container.size()] == '/')
                    keep.push_back(
                        node->path.substr(0, node->path.find_first_of("/!", container.size() + 1)));
        containers_.clear();
        host_->letGoOfRows(keep);
    }

private:
    ViewHost* host_;
    std::vector<std::string> containers_;
};

// Walks depth first, and the slot order below decides which match comes first. A visitor returning
// false skips only what is under that node; siblings and later roots are still visited, so a
// search that is done must keep returning false. A hidden node drops out with everything under it.
void visit(const NodeRef& node, bool withMenus, Rows* rows,
           const std::function<bool(const NodeRef&)>& visitor) {
    if (!node || node->hidden)
        return;
    if (!visitor(node))
        return;
    // Realizing comes after the visitor, so a node it stops at never has its rows realized.
    const NodeRef at = rows ? rows->realized(node) : node;
    for (const auto* slot :
         {&at->header, &at->label, &at->children, &at->footer, &at->overlays, &at->accessories, &at->toolbar})
        for (const auto& child : *slot)
            visit(child, withMenus, rows, visitor);
    if (withMenus)
        for (const auto& child : at->contextMenu)
            visit(child, withMenus, rows, visitor);
}

bool matches(const Node& node, Role role, const std::string& label) {
    if (node.role != role)
        return false;
    // Without the check for empty, a search for an empty label would match nodes that have no
    // identifier.
    if (!node.identifier.empty() && node.identifier == label)
        return true;
    if (role == Role::text)
        return node.text == label;
    if (titleOf(node) == label)
        return true;
    // The title did not match, so any other text in the label will do: a label reading "Zoe" and
    // "Admin" is found by either.
    for (const auto& part : node.label)
        for (const auto& text : textsOf(*part))
            if (text == label)
                return true;
    return false;
}

} // namespace

std::string Found::layout(const std::string& name) const {
    auto found = node_->layout.find(name);
    return found == node_->layout.end() ? std::string() : found->second;
}

// Options can be held as choices, as child nodes or both; the choices are listed first.
std::vector<std::string> Found::options() const {
    std::vector<std::string> titles;
    if (node_->choices)
        for (const auto& choice : node_->choices->items)
            titles.push_back(choice.title);
    for (const auto& child : node_->children)
        if (child->role == Role::option)
            titles.push_back(titleOf(*child));
    return titles;
}

std::string Found::selectedOption() const {
    // The comparison with none must come before the indexing, since none stands for no item.
    if (const auto& choices = node_->choices; choices && choices->selected != PickerChoices::none)
        return choices->items[choices->selected].title;
    for (const auto& child : node_->children)
        if (child->role == Role::option && child->selected)
            return titleOf(*child);
    return {};
}

// The first option with the title decides. A choice also needs the picker itself to be enabled,
// while an option node answers for itself. An unknown title throws, so that it can't pass for a
// disabled option.
bool Found::optionEnabled(const std::string& title) const {
    if (node_->choices)
        for (const auto& choice : node_->choices->items)
            if (choice.title == title)
                return node_->enabled && !choice.disabled;
    for (const auto& child : node_->children)
        if (child->role == Role::option && titleOf(*child) == title)
            return child->enabled;
    throw NotFound("no option “" + title + "” in:\n" + ui::outline(node_));
}

std::string Found::message() const {
    for (const auto& child : node_->children)
        if (child->role == Role::text && child->identifier == "message")
            return child->text;
    return {};
}

std::vector<std::string> Found::buttons() const {
    std::vector<std::string> titles;
    for (const auto& child : node_->children)
        if (child->role == Role::button)
            titles.push_back(titleOf(*child));
    return titles;
}

std::optional<Found> Scope::findIfAny(Role role, const std::string& label) const {
    NodeRef match;
    Rows rows(host_);
    for (const auto& root : roots_)
        visit(root, withMenus_, &rows, [&](const NodeRef& node) {
            // The walk can't be broken off from inside, so once there is a match every later node
            // is turned away here.
            if (match)
                return false;
            if (matches(*node, role, label))
                match = node;
            return !match;
        });
    // Has to run on a miss too, or the rows realized by the search would stay.
    rows.finish({match});
    if (!match)
        return std::nullopt;
    return Found(match);
}

Found Scope::find(Role role, const std::string& label) const {
    if (auto found = findIfAny(role, label))
        return *found;
    // The outline realizes long lists again, so the message shows their rows as well.
    throw NotFound(std::string("no ") + roleName(role) + " “" + label + "” in:\n" + outline());
}

std::vector<Found> Scope::all(Role role) const {
    std::vector<Found> found;
    Rows rows(host_);
    for (const auto& root : roots_)
        visit(root, withMenus_, &rows, [&](const NodeRef& node) {
            if (node->role == role)
                found.emplace_back(node);
            // Going on below a match also collects nodes of the same role nested in it.
            return true;
        });
    // Keeps no row: the nodes returned stay readable, but the rows they came from are let go.
    rows.finish({});
    return found;
}

Found Scope::identified(const std::string& identifier) const {
    NodeRef match;
    Rows rows(host_);
    for (const auto& root : roots_)
        visit(root, withMenus_, &rows, [&](const NodeRef& node) {
            if (!match && node->identifier == identifier)
                match = node;
            return !match;
        });
    rows.finish({match});
    if (!match)
        throw NotFound("nothing identified “" + identifier + "” in:\n" + outline());
    return Found(match);
}

std::optional<Found> Scope::byIdIfAny(const std::string& id) const {
    // An empty id would match each node that has none, so it throws even in this form that
    // otherwise returns nullopt.
    if (id.empty())
        throw NotFound("an empty id names no node");
    // The rows of long lists are found by their own ids first; only when none has
    // it does the search look inside every row.
    std::vector<NodeRef> matches;
    // Collects every match instead of stopping at the first, so that duplicates can be reported.
    auto search = [&](Rows* rows) {
        for (const auto& root : roots_)
            visit(root, withMenus_, rows, [&](const NodeRef& node) {
                if (node->id == id)
                    matches.push_back(node);
                return true;
            });
    };
    search(nullptr);
    if (matches.empty() && host_) {
        Rows rows(host_);
        search(&rows);
        rows.finish(matches);
    }
    if (matches.empty())
        return std::nullopt;
    // The only match is a row's placeholder, without the row's content. The row is realized and
    // kept, then looked up again by path so that the caller gets the real one.
    if (matches.size() == 1 && matches.front()->unrealized) {
        host_->keepRealized(matches.front()->path);
        if (auto row = host_->find(matches.front()->path))
            matches.front() = row;
    }
    if (matches.size() > 1) {
        std::string paths;
        for (const auto& match : matches)
            paths += "\n  " + match->path;
        throw Ambiguous(std::to_string(matches.size()) + " nodes have the id “" + id +
                        "”; look inside the one meant (withinId) or give them ids of their own:" + paths);
    }
    return Found(matches.front());
}

Found Scope::byId(const std::string& id) const {
    if (auto found = byIdIfAny(id))
        return *found;
    throw NotFound("nothing has the id “" + id + "” in:\n" + outline());
}

// Looks each root up again by its path after realizing; a null root, or one the host no longer
// finds, is passed on as it was. The caller must let go of the rows when done.
std::vector<NodeRef> Scope::realizedRoots() const {
    if (!host_)
        return roots_;
    host_->realizeRows("");
    std::vector<NodeRef> roots;
    for (const auto& root : roots_) {
        auto now = root ? host_->find(root->path) : nullptr;
        roots.push_back(now ? now : root);
    }
    return roots;
}

std::vector<std::string> Scope::texts() const {
    std::vector<std::string> texts;
    for (const auto& root : realizedRoots())
        for (auto& text : textsOf(*root))
            texts.push_back(std::move(text));
    // The texts are already strings of their own, so the rows can go.
    if (host_)
        host_->letGoOfRows();
    return texts;
}

std::string Scope::outline() const {
    std::string out;
    for (const auto& root : realizedRoots())
        out += ui::outline(root);
    if (host_)
        host_->letGoOfRows();
    return out;
}

TestDriver::TestDriver(ViewHost& host, TestScheduler& scheduler) : host_(host), scheduler_(scheduler) {
    settle();
}

// The scheduler goes first, so that the render shows what its work changed.
void TestDriver::settle() {
    scheduler_.runUntilIdle();
    host_.renderIfNeeded();
}

// The scope holds the layer that is frontmost at this moment; take a new one after an action that
// presents or dismisses something.
Scope TestDriver::screen() const {
    return Scope({host_.frontmost()}, false, &host_);
}
// There must be at least one layer, as front() needs one.
Scope TestDriver::pane() const {
    return Scope({host_.layers().front()}, false, &host_);
}

Scope TestDriver::sheet() const {
    if (!sheetShown())
        throw NotFound("no sheet is in front:\n" + outline());
    return screen();
}

Found TestDriver::alert() const {
    if (!alertShown())
        throw NotFound("no alert is in front:\n" + outline());
    return Found(host_.frontmost());
}

// The menu's items become the roots themselves, and context menus of their own are not searched.
Scope TestDriver::contextMenu(const Found& node) const {
    std::vector<NodeRef> items(node.node().contextMenu.begin(), node.node().contextMenu.end());
    return Scope(std::move(items), false, &host_);
}

bool TestDriver::sheetShown() const {
    return host_.frontmost() && host_.frontmost()->role == Role::sheet;
}
bool TestDriver::alertShown() const {
    return host_.frontmost() && host_.frontmost()->role == Role::alert;
}
int TestDriver::frontWindow() const {
    return host_.frontmost() ? host_.frontmost()->window : 0;
}

// Only stores the names. The key state changes with the next action, which holds for releasing
// keys too.
void TestDriver::holdKeys(std::vector<std::string> keys) {
    heldKeys_ = std::move(keys);
}

bool TestDriver::run(Action action) {
    // The window reports the keys held with each action; names it does not know are left out.
    std::vector<std::uint16_t> held;
    for (const auto& name : heldKeys_)
        if (const auto code = key_state::keyCodeNamed(name))
            held.push_back(*code);
    // Set before the action is performed, so its handlers can read the keys. An empty list clears
    // those of the action before.
    key_state::setHeldKeys(std::move(held));
    const auto result = perform(host_, action);
    // Overwritten by each action, so read it before the next one.
    refusal_ = result.refusal;
    settle();
    return result.performed;
}

// Only the path is sent, not the node, so a node found earlier stands for whatever is at its path
// now.
bool TestDriver::tap(const Found& node) {
    return run(makeAction(ActionKind::tap, node.path()));
}
// A missing button throws NotFound; false is left for an action that was not performed.
bool TestDriver::tap(const std::string& buttonLabel) {
    return tap(button(buttonLabel));
}
bool TestDriver::toggle(const Found& toggle) {
    return run(makeAction(ActionKind::toggle, toggle.path()));
}
bool TestDriver::toggle(const std::string& toggleLabel) {
    return toggle(screen().toggle(toggleLabel));
}

bool TestDriver::choose(const Found& picker, const std::string& option) {
    return run(makeAction(ActionKind::choose, picker.path(), option));
}
bool TestDriver::choose(const std::string& pickerLabel, const std::string& option) {
    return choose(picker(pickerLabel), option);
}

bool TestDriver::type(const Found& field, const std::string& text) {
    return run(makeAction(ActionKind::type, field.path(), text));
}

bool TestDriver::type(const std::string& fieldLabel, const std::string& text) {
    const auto scope = screen();
    // Text fields win over secure fields with the same label. When neither exists, the second
    // lookup throws and its message names the secure field's role.
    auto field = scope.findIfAny(Role::textField, fieldLabel);
    if (!field)
        field = scope.find(Role::secureField, fieldLabel);
    return type(*field, text);
}

bool TestDriver::focus(const Found& field) {
    return run(makeAction(ActionKind::focus, field.path()));
}

// The modifiers travel inside the action, apart from the keys of holdKeys(), which go through the
// key state.
bool TestDriver::pressKey(const std::string& key, unsigned modifiers) {
    Action action = makeAction(ActionKind::pressKey);
    action.value = key;
    action.modifiers = modifiers;
    return run(action);
}

bool TestDriver::dismiss() {
    return run(makeAction(ActionKind::dismiss));
}

bool TestDriver::pressAlertButton(const std::string& label) {
    // Searching inside the alert's node alone keeps a button of the same name elsewhere from being
    // tapped.
    return tap(Scope({alert().ref()}).button(label));
}

bool TestDriver::undo() {
    return run(makeAction(ActionKind::undo));
}

bool TestDriver::hover(const Found& node, bool inside) {
    Action action = makeAction(ActionKind::hover, node.path());
    action.flag = inside;
    return run(action);
}

bool TestDriver::holdDown(const Found& button) {
    return run(makeAction(ActionKind::press, button.path()));
}
bool TestDriver::letGo(const Found& button) {
    return run(makeAction(ActionKind::release, button.path()));
}
bool TestDriver::chooseFile(const std::string& path) {
    return run(makeAction(ActionKind::chooseFile, {}, path));
}
// Cancelling is the same kind of action as choosing a file, sent without a path.
bool TestDriver::cancelFileChooser() {
    return run(makeAction(ActionKind::chooseFile));
}

std::string TestDriver::outline() const {
    host_.realizeRows("");
    auto out = ui::outline(host_);
    host_.letGoOfRows();
    return out;
}

} // namespace pane::ui
