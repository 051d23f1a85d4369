/*
 * Builds the node tree that a view's body returns: a builder makes an Element of one role, fills
 * in its node and hangs other elements' nodes in slots such as children, label or header. Empty
 * elements are dropped when they are attached, so a caller can pass one for a part it doesn't
 * want. Controls read their binding while they are built and store that value in the node; they
 * also put the binding in a closure that writes a later choice back. The node itself isn't changed
 * by such a write, so a new value shows once the body is built again.
 */
#include "ui/Elements.h"

#include <charconv>

#include <fmt/format.h>

#include "foundation/Localized.h"

namespace pane::ui {

namespace {
// Keeps the order of the content but not its positions: of three elements with an empty second
// one, the third becomes child 1.
Element withChildren(Role role, std::vector<Element> content) {
    Element element(role);
    for (auto& child : content)
        if (!child.empty())
            element.node().children.push_back(child.shared());
    return element;
}

// The label slot is a list that gets one entry or none, so a reader tests for an empty list and
// not for an empty element.
Element withLabel(Role role, Element label) {
    Element element(role);
    if (!label.empty())
        element.node().label.push_back(label.shared());
    return element;
}

Element stack(Role role, std::vector<Element> content, Alignment alignment, std::optional<double> spacing) {
    Element element = withChildren(role, std::move(content));
    element.node().layout["alignment"] = alignmentName(alignment);
    if (spacing)
        element.node().layout["spacing"] = fmt::format("{:g}", *spacing);
    return element;
}
} // namespace

// The node keeps the key and comment beside the looked-up text, and localizedText marks it as
// coming from the catalogue. Verbatim sets none of the three.
Element Text(std::string_view key, std::string_view comment) {
    Element element(Role::text);
    element.node().text = localized(key, comment);
    element.node().key = key;
    element.node().comment = comment;
    element.node().localizedText = true;
    return element;
}

// The argument goes into the finished text only. The node has the key and comment but not the
// argument, so the text can't be formatted again from the node alone.
Element TextFormat(std::string_view key, std::string_view comment, std::string_view argument) {
    Element element(Role::text);
    element.node().text = localizedFormat(key, comment, argument);
    element.node().key = key;
    element.node().comment = comment;
    element.node().localizedText = true;
    return element;
}

Element Verbatim(std::string text) {
    Element element(Role::text);
    element.node().text = std::move(text);
    return element;
}

// Picker keeps just the text of such a label when it stores a long option list as data. A label
// with one of the properties tested here would lose it that way, so it has to stay a node. An
// empty label counts as not plain; Picker accepts that case by its own test.
bool isPlainText(const Element& label) {
    if (label.empty())
        return false;
    const Node& node = *label.shared();
    return node.role == Role::text && node.label.empty() && node.children.empty() && node.overlays.empty() &&
           !node.color && !node.font && node.layout.empty() && node.identifier.empty() && !node.hidden &&
           !node.disabled && node.presentations.empty() && node.help.empty() &&
           node.accessibilityLabel.empty();
}

// Title and symbol are both children, title first. Without a title the image is the only child, so
// its index isn't fixed.
Element Label(Element title, std::string symbol) {
    Element element(Role::label);
    if (!title.empty())
        element.node().children.push_back(title.shared());
    element.node().children.push_back(SystemImage(std::move(symbol)).shared());
    return element;
}

Element SystemImage(std::string name) {
    Element element(Role::image);
    element.node().symbol = std::move(name);
    return element;
}

Element Image(ImageContent image) {
    Element element(Role::image);
    element.node().image = std::move(image);
    return element;
}

Element Button(Element label, Work action) {
    Element element = withLabel(Role::button, std::move(label));
    element.node().action = std::move(action);
    return element;
}

Element Toggle(Element label, Binding<bool> isOn) {
    Element element = withLabel(Role::toggle, std::move(label));
    element.node().isOn = isOn.get();
    // The binding is captured by value because the closure is called after this function has
    // returned.
    element.node().setOn = [isOn](bool value) { isOn.set(value); };
    return element;
}

namespace {
// Common part of TextField and SecureField, which differ only in role.
Element field(Role role, Element label, Binding<std::string> text, std::string prompt) {
    Element element = withLabel(role, std::move(label));
    // A secure field's node holds the real text as well. The JSON writer leaves it out by looking
    // at the role, so the role must stay secureField.
    element.node().value = text.get();
    element.node().prompt = std::move(prompt);
    element.node().setValue = [text](std::string value) { text.set(std::move(value)); };
    return element;
}
} // namespace

Element TextField(Element label, Binding<std::string> text, std::string prompt) {
    return field(Role::textField, std::move(label), std::move(text), std::move(prompt));
}

Element SecureField(Element label, Binding<std::string> text, std::string prompt) {
    return field(Role::secureField, std::move(label), std::move(text), std::move(prompt));
}

Element Form(std::vector<Element> content) {
    return withChildren(Role::form, std::move(content));
}

Element Section(std::vector<Element> content, Element header, Element footer) {
    Element element = withChildren(Role::section, std::move(content));
    if (!header.empty())
        element.node().header.push_back(header.shared());
    if (!footer.empty())
        element.node().footer.push_back(footer.shared());
    return element;
}

Element List(std::vector<Element> rows) {
    return withChildren(Role::list, std::move(rows));
}

// Wraps each element in a row node that carries the selection state and the action. The id is read
// from the element now, so it must be set before the element is passed in. Rows with equal ids are
// selected together.
Element List(Binding<std::optional<std::string>> selection, std::vector<Element> rows) {
    Element list(Role::list);
    const auto current = selection.get();
    for (auto& content : rows) {
        if (content.empty())
            continue;
        Element row(Role::row);
        row.node().id = content.node().id;
        row.node().selected = current && *current == content.node().id;
        // Choosing the row that is already selected writes its id again; no row sets the selection
        // to none.
        row.node().action = [selection, id = content.node().id] { selection.set(id); };
        row.node().children.push_back(content.shared());
        list.node().children.push_back(row.shared());
    }
    return list;
}

Element List(Binding<std::set<std::string>> selection, std::vector<Element> rows) {
    Element list(Role::list);
    const auto current = selection.get();
    for (auto& content : rows) {
        if (content.empty())
            continue;
        Element row(Role::row);
        // This is a reference into the content's node, but the capture below copies the string, so
        // the action owns its id.
        const auto& id = content.node().id;
        row.node().id = id;
        row.node().selected = current.contains(id);
        row.node().action = [selection, id] {
            // Reads the selection at the time of the choice instead of using current, which would
            // undo changes made since the build.
            auto chosen = selection.get();
            // erase returns the number of ids removed, and 0 means the row wasn't chosen. With {a,
            // b} selected, choosing b leaves {a} and choosing c gives {a, b, c}.
            if (!chosen.erase(id))
                chosen.insert(id);
            selection.set(std::move(chosen));
        };
        row.node().children.push_back(content.shared());
        list.node().children.push_back(row.shared());
    }
    return list;
}

// Columns go to the header slot and rows to the children, so a row's index doesn't count the
// header.
Element Table(std::vector<Element> columns, std::vector<TableRow> rows) {
    Element table(Role::table);
    for (auto& column : columns)
        if (!column.empty())
            table.node().header.push_back(column.shared());
    for (auto& content : rows) {
        Element row = withChildren(Role::row, std::move(content.cells));
        row.node().id = content.id;
        table.node().children.push_back(row.shared());
    }
    return table;
}

Element Table(std::vector<Element> columns, std::vector<TableRow> rows,
              Binding<std::set<std::string>> selection, TableOptions options) {
    // The plain overload builds just the header here; the rows are added below because they need
    // the selection.
    Element table = Table(std::move(columns), {});
    if (options.headersHidden)
        table.layoutProperty("headersHidden", "true");
    if (options.height)
        table.frame(std::nullopt, options.height);
    const auto current = selection.get();
    for (auto& content : rows) {
        // Only the cells are moved out of content, so its id is still valid in the lines below.
        Element row = withChildren(Role::row, std::move(content.cells));
        auto& node = row.node();
        node.id = content.id;
        node.selected = current.contains(content.id);
        node.isOn = node.selected;
        // The action replaces the whole set while setOn changes one id. With {a, b} selected,
        // tapping c gives {c}, and toggling c on gives {a, b, c}. Repeating setOn with the same
        // value changes nothing more.
        node.action = [selection, id = content.id] { selection.set({id}); };
        node.setOn = [selection, id = content.id](bool on) {
            auto chosen = selection.get();
            if (on)
                chosen.insert(id);
            else
                chosen.erase(id);
            selection.set(std::move(chosen));
        };
        table.node().children.push_back(row.shared());
    }
    for (auto& item : options.accessoryBar)
        if (!item.empty())
            table.node().accessories.push_back(item.shared());
    return table;
}

// The whole text must be one number within 64 bits. "-5" gives -5; "+5", " 5", "1,000" and an
// empty text give none.
std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        return std::nullopt;
    const auto [stop, problem] = std::from_chars(begin, end, value);
    // Both tests are needed: "12a" parses without a problem but stops before the end, while
    // "9223372036854775808" is read to the end and reports overflow.
    if (text.empty() || problem != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Adapts the optional integer to the string binding that TextField takes. The getter returns the
// number captured at build time, or an empty string for none. The setter parses what was typed, so
// "12a" clears the value instead of keeping the last good one.
Element IntegerField(Element label, Binding<std::optional<std::int64_t>> value, std::string prompt) {
    const auto current = value.get();
    Binding<std::string> text{[current] { return current ? std::to_string(*current) : std::string(); },
                              [value](std::string typed) { value.set(parseInteger(typed)); }};
    auto field = TextField(std::move(label), std::move(text), std::move(prompt));
    // The role stays textField; the style is what tells this field from an ordinary one.
    field.node().style = "integer";
    return field;
}

Element ActionSection(std::vector<Element> content, Element header, std::vector<Element> actions) {
    Element section = Section(std::move(content), std::move(header));
    for (auto& action : actions)
        if (!action.empty())
            section.node().accessories.push_back(action.shared());
    return section;
}

Element HStack(std::vector<Element> content, Alignment alignment, std::optional<double> spacing) {
    return stack(Role::hstack, std::move(content), alignment, spacing);
}
Element VStack(std::vector<Element> content, Alignment alignment, std::optional<double> spacing) {
    return stack(Role::vstack, std::move(content), alignment, spacing);
}
Element ZStack(std::vector<Element> content, Alignment alignment) {
    return stack(Role::zstack, std::move(content), alignment, std::nullopt);
}
Element Group(std::vector<Element> content) {
    return withChildren(Role::group, std::move(content));
}
Element Spacer() {
    return Element(Role::spacer);
}

// Leaving progressValue unset is what makes it indeterminate. CircularProgressView uses the same
// style, so the two differ only in that value.
Element ProgressView() {
    Element element(Role::progress);
    element.node().style = "circular";
    return element;
}

// The fraction is stored as given, without a clamp to the range 0 to 1.
Element ProgressView(double fraction) {
    Element element(Role::progress);
    element.node().style = "bar";
    element.node().progressValue = fraction;
    return element;
}

Element CircularProgressView(double fraction) {
    Element element(Role::progress);
    element.node().style = "circular";
    element.node().progressValue = fraction;
    return element;
}

Element Menu(Element label, std::vector<Element> items) {
    Element element = withChildren(Role::menu, std::move(items));
    if (!label.empty())
        element.node().label.push_back(label.shared());
    return element;
}

Element HelpButton(Work action) {
    Element element(Role::helpButton);
    element.node().text = "Help";
    element.node().action = std::move(action);
    return element;
}

Element LabeledRow(Element label, std::vector<Element> content) {
    Element element = withChildren(Role::labeledRow, std::move(content));
    if (!label.empty())
        element.node().label.push_back(label.shared());
    return element;
}

// Marks the content's own node and returns it without a wrapper. Empty content stays empty.
Element ToolbarItem(ToolbarPlacement placement, Element content) {
    if (!content.empty())
        content.node().placement = placement;
    return content;
}

// Anything but exactly "profile" gets the organization wording, an empty string included.
std::string restrictionWording(const std::string& managedBy) {
    if (managedBy == "profile")
        return "This setting has been configured by a profile.";
    return "This setting is managed by your organization.";
}

Element ManagedRestriction(RestrictionOptions options) {
    Element element(Role::restriction);
    // A given text wins even when it is an empty string; only an absent one falls back to the
    // wording.
    element.node().text = options.text ? *options.text : restrictionWording(options.managedBy);
    // Here key holds the managed-by value, not a catalogue key, and localizedText isn't set.
    element.node().key = options.managedBy;
    element.node().symbol = options.symbol;
    element.node().image = options.image;
    element.node().rendering = options.rendering;
    element.node().color = options.style;
    element.node().layout["numberStyle"] = options.numberStyle;
    return element;
}

namespace {
// A view whose body is a replaceable function. The function must not be empty, since calling an
// empty std::function throws.
class PartView final : public View {
public:
    explicit PartView(std::function<Element()> make) : make_(std::move(make)) {}
    void update(std::function<Element()> make) { make_ = std::move(make); }
    Element body() override { return make_(); }

private:
    std::function<Element()> make_;
};
} // namespace

// Supplies one closure that makes the view and one that hands an existing view the new function.
// Without the update, a kept view would go on calling the old function with the values it captured
// earlier. Both closures hold their own copy of body.
Element Part(std::function<Element()> body) {
    return Child<PartView>([body] { return std::make_shared<PartView>(body); },
                           [body](PartView& part) { part.update(body); });
}

Element ObservedPart(std::function<Element()> body) {
    Element element = Part(std::move(body));
    element.node().updateObserved = true;
    return element;
}

// The id sits on the group node itself, so the row can be identified without running content.
// Content must own or share what it uses, as it runs after this call.
Element LazyRow(std::string id, std::function<Element()> content) {
    Element row(Role::group);
    row.node().id = std::move(id);
    row.node().deferred = [content = std::move(content)] { return content().shared(); };
    return row;
}

// Only stores the view in the node; its body isn't built here.
Element Embed(std::shared_ptr<View> view) {
    Element element(Role::view);
    element.node().view = std::move(view);
    return element;
}

} // namespace pane::ui
