/*
 * Fills nodes through chained modifiers and reads names, titles, texts and paths back out of them.
 * A modifier changes the shared node in place and returns another handle to it, so a chain works
 * on one node throughout. Most simple modifiers overwrite a field, while hooks, accessories, menu
 * items and presentations are appended in call order. The sheet, alert, dialog and file chooser
 * modifiers all end in presentation(), and later modifiers such as dialogSeverity() find their
 * target by its place at the end of that list.
 */
#include "ui/Node.h"

#include <cctype>

#include <fmt/format.h>

#include "ui/Elements.h"

namespace pane::ui {

// The switch has no default, so a compiler that checks enum switches can point out a role added
// without a name. A value outside the enum gives "?". The strings are literals, so callers may
// keep the pointer.
const char* roleName(Role role) {
    switch (role) {
    case Role::window:
        return "window";
    case Role::sheet:
        return "sheet";
    case Role::alert:
        return "alert";
    case Role::fileChooser:
        return "fileChooser";
    case Role::view:
        return "view";
    case Role::group:
        return "group";
    case Role::text:
        return "text";
    case Role::label:
        return "label";
    case Role::image:
        return "image";
    case Role::button:
        return "button";
    case Role::toggle:
        return "toggle";
    case Role::picker:
        return "picker";
    case Role::option:
        return "option";
    case Role::textField:
        return "textField";
    case Role::secureField:
        return "secureField";
    case Role::form:
        return "form";
    case Role::section:
        return "section";
    case Role::list:
        return "list";
    case Role::table:
        return "table";
    case Role::row:
        return "row";
    case Role::hstack:
        return "hstack";
    case Role::vstack:
        return "vstack";
    case Role::zstack:
        return "zstack";
    case Role::spacer:
        return "spacer";
    case Role::progress:
        return "progress";
    case Role::menu:
        return "menu";
    case Role::helpButton:
        return "helpButton";
    case Role::labeledRow:
        return "labeledRow";
    case Role::restriction:
        return "restriction";
    }
    return "?";
}

const char* colorName(Color color) {
    switch (color) {
    case Color::primary:
        return "primary";
    case Color::secondary:
        return "secondary";
    case Color::tertiary:
        return "tertiary";
    case Color::red:
        return "red";
    case Color::orange:
        return "orange";
    case Color::green:
        return "green";
    case Color::blue:
        return "blue";
    case Color::accent:
        return "accent";
    case Color::secondaryLabel:
        return "secondaryLabel";
    case Color::tertiaryLabel:
        return "tertiaryLabel";
    case Color::clear:
        return "clear";
    case Color::gray:
        return "gray";
    case Color::yellow:
        return "yellow";
    case Color::quaternaryLabel:
        return "quaternaryLabel";
    }
    return "?";
}

const char* fontName(Font font) {
    switch (font) {
    case Font::body:
        return "body";
    case Font::headline:
        return "headline";
    case Font::subheadline:
        return "subheadline";
    case Font::footnote:
        return "footnote";
    case Font::caption:
        return "caption";
    case Font::title:
        return "title";
    case Font::largeTitle:
        return "largeTitle";
    }
    return "?";
}

const char* alignmentName(Alignment alignment) {
    switch (alignment) {
    case Alignment::center:
        return "center";
    case Alignment::leading:
        return "leading";
    case Alignment::trailing:
        return "trailing";
    case Alignment::top:
        return "top";
    case Alignment::bottom:
        return "bottom";
    case Alignment::firstTextBaseline:
        return "firstTextBaseline";
    }
    return "?";
}

namespace {
// Works byte by byte. The cast to unsigned char is needed because tolower() is undefined for
// negative values, which bytes of non-ASCII text can be where char is signed.
std::string lowered(const std::string& text) {
    std::string result = text;
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}
} // namespace

// Compares the key without regard to case, then the modifiers, by one of two rules. For a single
// letter, Shift and Option are masked out on both sides: "d" with command (1) matches "D" with
// command and shift (3), since both reduce to 1.
bool KeyboardShortcut::matches(const std::string& pressedKey, unsigned pressedModifiers) const {
    const bool letter = key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]));
    // A letter takes Shift and Option too: an action may read the Option keys from the key state.
    if (letter)
        return lowered(key) == lowered(pressedKey) &&
               (modifiers & ~(shift | option)) == (pressedModifiers & ~(shift | option));
    // Other keys need exactly the same modifiers, so "return" with none does not match
    // Shift-Return.
    return lowered(key) == lowered(pressedKey) && modifiers == pressedModifiers;
}

// Puts the modifier signs in a fixed order, Control, Option, Shift, Command, whatever order the
// bits were combined in. Modifiers 9 (control and command) with "escape" gives "⌃⌘Escape".
std::string KeyboardShortcut::description() const {
    std::string result;
    if (modifiers & control)
        result += "⌃";
    if (modifiers & option)
        result += "⌥";
    if (modifiers & shift)
        result += "⇧";
    if (modifiers & command)
        result += "⌘";
    if (key == "return")
        result += "Return";
    else if (key == "escape")
        result += "Escape";
    else
        result += key;
    return result;
}

namespace {
// Walks the tree depth first, adding a node's own text before those of its slots. Only text and
// restriction nodes contribute a string; other roles are just passed through.
void collectTexts(const Node& node, std::vector<std::string>& out) {
    // A hidden node cuts off its whole subtree, including descendants that are not hidden
    // themselves.
    if (node.hidden)
        return;
    if (node.role == Role::text && !node.text.empty())
        out.push_back(node.text);
    if (node.role == Role::restriction && !node.text.empty())
        out.push_back(node.text);
    // The slot order sets the order of the result. Accessories, context menu and toolbar are not
    // visited, so their texts do not appear.
    for (const auto* slot : {&node.header, &node.label, &node.children, &node.footer, &node.overlays})
        for (const auto& child : *slot)
            if (child)
                collectTexts(*child, out);
}
} // namespace

std::vector<std::string> textsOf(const Node& node) {
    std::vector<std::string> texts;
    collectTexts(node, texts);
    return texts;
}

// Percent-encodes the four characters that have a meaning in paths, so "a/b" becomes "a%2Fb".
// Escaping '%' as well keeps different ids apart: the id "a%2Fb" becomes "a%252Fb".
std::string escapedId(const std::string& id) {
    std::string result;
    for (char c : id) {
        if (c == '/' || c == '%' || c == '!' || c == '#')
            result += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else
            result += c;
    }
    return result;
}

// The picker must have choices and the index must lie inside them; neither is checked. Under the
// path "p", option 2 without an id gives "p/2", while the id "2" gives "p/#2", so the '#' keeps an
// id from being taken for a place. Options sharing an id also share a path.
std::string choicePath(const Node& picker, std::size_t index) {
    const auto& id = picker.choices->items[index].id;
    return picker.path + "/" + (id.empty() ? std::to_string(index) : "#" + escapedId(id));
}

// Takes the first visible text of the header for a section, or of the label for other roles. The
// node's own hidden flag is not looked at, only those of the nodes inside the slot.
std::string titleOf(const Node& node) {
    std::vector<std::string> texts;
    const auto& slot = node.role == Role::section ? node.header : node.label;
    for (const auto& child : slot)
        if (child)
            collectTexts(*child, texts);
    if (!texts.empty())
        return texts.front();
    // Only these roles fall back to their own text; another node without label texts gets an empty
    // title.
    if (node.role == Role::alert || node.role == Role::text || node.role == Role::restriction)
        return node.text;
    return {};
}

Element::Element(Role role) : node_(std::make_shared<Node>()) {
    node_->role = role;
}

// Guards the body against an empty element and ends the function, so it has to be the last
// statement of a modifier. The caller supplies the final semicolon. Inside the argument, separate
// statements with semicolons: a comma outside parentheses would split it into two macro arguments.
#define PANE_MODIFIER(body)                                                                                  \
    if (node_) {                                                                                             \
        body;                                                                                                \
    }                                                                                                        \
    return *this

// Disabling accumulates: after disabled(true), a later disabled(false) in the chain does not
// enable the node again. hidden() differs, as its last call wins.
Element Element::disabled(bool disabled) {
    PANE_MODIFIER(node_->disabled = node_->disabled || disabled);
}
Element Element::hidden(bool hidden) {
    PANE_MODIFIER(node_->hidden = hidden);
}
Element Element::labelsHidden() {
    PANE_MODIFIER(node_->labelsHidden = true);
}
Element Element::help(std::string text) {
    PANE_MODIFIER(node_->help = std::move(text));
}
Element Element::identifier(std::string identifier) {
    PANE_MODIFIER(node_->identifier = std::move(identifier));
}
Element Element::accessibilityLabel(std::string label) {
    PANE_MODIFIER(node_->accessibilityLabel = std::move(label));
}
Element Element::errorLine(std::string field) {
    PANE_MODIFIER(node_->errorLine = true; node_->errorField = std::move(field));
}
Element Element::id(std::string identity) {
    PANE_MODIFIER(node_->id = std::move(identity));
}
Element Element::foregroundColor(Color color) {
    PANE_MODIFIER(node_->color = color);
}
Element Element::font(Font font) {
    PANE_MODIFIER(node_->font = font);
}

// Stores the size as text, with "auto" for a missing side: a width of 120 and no height gives
// "120×auto". The {:g} format drops trailing zeros and keeps six significant digits.
Element Element::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) {
    auto number = [](std::optional<double> value) {
        return value ? fmt::format("{:g}", *value) : std::string("auto");
    };
    PANE_MODIFIER(node_->layout["frame"] = number(width) + "×" + number(height);
                  node_->layout["frameAlignment"] = alignmentName(alignment));
}
// Writes the same two layout keys as frame(), so the two are alternatives rather than additions.
Element Element::frameFilling(Alignment alignment) {
    PANE_MODIFIER(node_->layout["frame"] = "fill";
                  node_->layout["frameAlignment"] = alignmentName(alignment));
}
Element Element::padding(double points) {
    PANE_MODIFIER(node_->layout["padding"] = fmt::format("{:g}", points));
}
Element Element::offset(double x, double y) {
    PANE_MODIFIER(node_->layout["offset"] = fmt::format("{:g},{:g}", x, y));
}
Element Element::clipCircle() {
    PANE_MODIFIER(node_->layout["clip"] = "circle");
}
Element Element::contentShape(std::string shape) {
    PANE_MODIFIER(node_->layout["contentShape"] = std::move(shape));
}
Element Element::layoutProperty(std::string name, std::string value) {
    PANE_MODIFIER(node_->layout[std::move(name)] = std::move(value));
}
// The alignment is stored on the overlay's own node, not on this one, so several overlays can each
// have their own. Since the content's node is shared, other handles to it see the new layout entry
// too. Empty content is dropped.
Element Element::overlay(Element content, Alignment alignment) {
    if (node_ && !content.empty()) {
        content.node().layout["overlayAlignment"] = alignmentName(alignment);
        node_->overlays.push_back(content.shared());
    }
    return *this;
}
Element Element::symbolRendering(SymbolRendering rendering, std::vector<Color> colors) {
    PANE_MODIFIER(node_->rendering = rendering; node_->paletteColors = std::move(colors));
}
Element Element::role(ButtonRole role) {
    PANE_MODIFIER(node_->buttonRole = role);
}
Element Element::keyboardShortcut(KeyboardShortcut shortcut) {
    PANE_MODIFIER(node_->shortcut = std::move(shortcut));
}
Element Element::keyboardShortcut(std::string key, unsigned modifiers) {
    return keyboardShortcut(KeyboardShortcut{std::move(key), modifiers});
}
// The grouped form, the switch toggle and the picker style share the one style field, so the last
// call on a node decides.
Element Element::formStyleGrouped() {
    PANE_MODIFIER(node_->style = "grouped");
}
Element Element::toggleStyleSwitch() {
    PANE_MODIFIER(node_->style = "switch");
}
Element Element::pickerStyle(PickerStyle style) {
    const char* name = style == PickerStyle::inlineRadio ? "inline"
                       : style == PickerStyle::menu      ? "menu"
                       : style == PickerStyle::popUp     ? "popUp"
                                                         : "automatic";
    PANE_MODIFIER(node_->style = name);
}
Element Element::controlSize(ControlSize size) {
    const char* name = size == ControlSize::small   ? "small"
                       : size == ControlSize::mini  ? "mini"
                       : size == ControlSize::large ? "large"
                                                    : "regular";
    PANE_MODIFIER(node_->layout["controlSize"] = name);
}
Element Element::opacity(double value) {
    PANE_MODIFIER(node_->layout["opacity"] = fmt::format("{:g}", value));
}
Element Element::buttonStyleBorderless() {
    PANE_MODIFIER(node_->layout["buttonStyle"] = "borderless");
}
Element Element::buttonStyle(std::shared_ptr<ButtonStyle> style) {
    PANE_MODIFIER(node_->buttonStyle = std::move(style));
}
Element Element::animation(std::string curve) {
    PANE_MODIFIER(node_->layout["animation"] = std::move(curve));
}
// The getter is called once, here, and only its answer is kept, so the node holds the focus as it
// was when built. An empty getter counts as not focused. The setter is stored for later calls.
Element Element::focused(std::function<bool()> isFocused, std::function<void(bool)> setFocused) {
    PANE_MODIFIER(node_->focused = isFocused ? isFocused() : false;
                  node_->setFocused = std::move(setFocused));
}
Element Element::onHover(std::function<void(bool)> action) {
    PANE_MODIFIER(node_->onHover = std::move(action));
}

// Builds an ordinary button and adds it to the accessories under the identifier "info". On an
// empty element the button is not built at all.
Element Element::infoAction(Work action) {
    if (node_)
        node_->accessories.push_back(
            Button(Label(Verbatim("Info"), "info-circle"), std::move(action)).identifier("info").shared());
    return *this;
}
Element Element::accessory(Element element) {
    PANE_MODIFIER(if (!element.empty()) node_->accessories.push_back(element.shared()));
}
// Empty elements are skipped, here and in accessory() and toolbar(), so a body can pass an
// optional item without leaving a null in the slot.
Element Element::contextMenu(std::vector<Element> items) {
    PANE_MODIFIER(for (auto& item : items) if (!item.empty()) node_->contextMenu.push_back(item.shared()));
}
Element Element::toolbar(std::vector<Element> items) {
    PANE_MODIFIER(for (auto& item : items) if (!item.empty()) node_->toolbar.push_back(item.shared()));
}

// Actions add up: a second call keeps the first action and places the new one after it.
// onDisappear() and task() work the same way.
Element Element::onAppear(Work action) {
    PANE_MODIFIER(node_->onAppear.push_back(std::move(action)));
}
Element Element::onDisappear(Work action) {
    PANE_MODIFIER(node_->onDisappear.push_back(std::move(action)));
}
Element Element::task(Work work, Priority priority) {
    PANE_MODIFIER(node_->tasks.push_back({priority, std::move(work)}));
}

// The shared last step of the presentation modifiers. It ignores the call on an empty element,
// which is why alert(), confirmationDialog() and fileChooser() need no check of their own.
Element Element::presentation(Presentation presentation) {
    PANE_MODIFIER(node_->presentations.push_back(std::move(presentation)));
}

// Changes the last presentation whatever its kind, so it must directly follow the alert or dialog
// it is meant for. With no presentation yet, it does nothing.
Element Element::dialogSeverity(AlertSeverity severity) {
    PANE_MODIFIER(if (!node_->presentations.empty()) node_->presentations.back().severity = severity);
}

Element Element::alertIcon(ImageContent icon) {
    if (!node_)
        return *this;
    // Searches from the end and passes over sheets and file choosers: after alert() and then
    // sheet(), the icon still goes to the alert. If there is no alert or dialog, the icon is
    // dropped.
    for (auto presentation = node_->presentations.rbegin(); presentation != node_->presentations.rend();
         ++presentation) {
        if (presentation->kind == Presentation::Kind::alert ||
            presentation->kind == Presentation::Kind::confirmationDialog) {
            presentation->icon = std::move(icon);
            break;
        }
    }
    return *this;
}

// Unlike the alert and file chooser modifiers, this one calls the getter while the body is being
// built, so isPresented must not be an empty function.
Element Element::sheet(std::function<bool()> isPresented, std::function<void()> clear,
                       std::function<Element()> content, Work onDismiss) {
    // Returning early keeps an empty element from running the getter and building content that
    // nobody would hold.
    if (!node_)
        return *this;
    Presentation presentation;
    presentation.kind = Presentation::Kind::sheet;
    presentation.isPresented = std::move(isPresented);
    presentation.clearBinding = std::move(clear);
    presentation.onDismiss = std::move(onDismiss);
    // The content is built only while the sheet is presented; otherwise it stays null. The getter
    // is called through the presentation because the parameter has already been moved from.
    if (presentation.isPresented())
        presentation.content = content().shared();
    return this->presentation(std::move(presentation));
}

// Only stores the getter without calling it, so the title, message and buttons are recorded
// whether or not the alert is showing.
Element Element::alert(std::string title, std::function<bool()> isPresented, std::function<void()> clear,
                       std::vector<AlertButton> buttons, std::optional<std::string> message) {
    Presentation presentation;
    presentation.kind = Presentation::Kind::alert;
    presentation.title = std::move(title);
    presentation.isPresented = std::move(isPresented);
    presentation.clearBinding = std::move(clear);
    presentation.buttons = std::move(buttons);
    presentation.message = std::move(message);
    return this->presentation(std::move(presentation));
}

// Differs from alert() in its kind and in carrying titleVisible; both kinds are accepted by
// alertIcon().
Element Element::confirmationDialog(std::string title, std::function<bool()> isPresented,
                                    std::function<void()> clear, std::vector<AlertButton> buttons,
                                    std::optional<std::string> message, bool titleVisible) {
    Presentation presentation;
    presentation.kind = Presentation::Kind::confirmationDialog;
    presentation.title = std::move(title);
    presentation.isPresented = std::move(isPresented);
    presentation.clearBinding = std::move(clear);
    presentation.buttons = std::move(buttons);
    presentation.message = std::move(message);
    presentation.titleVisible = titleVisible;
    return this->presentation(std::move(presentation));
}

// Records the request only; onChoose is kept for later and nothing is opened here.
Element Element::fileChooser(std::string title, std::function<bool()> isPresented,
                             std::function<void()> clear, std::vector<std::string> allowedTypes,
                             std::function<void(std::optional<std::string>)> onChoose) {
    Presentation presentation;
    presentation.kind = Presentation::Kind::fileChooser;
    presentation.title = std::move(title);
    presentation.isPresented = std::move(isPresented);
    presentation.clearBinding = std::move(clear);
    presentation.allowedTypes = std::move(allowedTypes);
    presentation.onChooseFile = std::move(onChoose);
    return this->presentation(std::move(presentation));
}

// Turns the binding into the getter and setter the general sheet() expects. Each lambda captures
// its own copy of the binding, so both remain usable after this call returns. The alert, dialog
// and file chooser overloads below do the same.
Element Element::sheet(Binding<bool> isPresented, std::function<Element()> content, Work onDismiss) {
    return sheet([isPresented] { return isPresented.get(); }, [isPresented] { isPresented.set(false); },
                 std::move(content), std::move(onDismiss));
}

Element Element::alert(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                       std::optional<std::string> message) {
    return alert(
        std::move(title), [isPresented] { return isPresented.get(); },
        [isPresented] { isPresented.set(false); }, std::move(buttons), std::move(message));
}

Element Element::confirmationDialog(std::string title, Binding<bool> isPresented,
                                    std::vector<AlertButton> buttons, std::optional<std::string> message,
                                    bool titleVisible) {
    return confirmationDialog(
        std::move(title), [isPresented] { return isPresented.get(); },
        [isPresented] { isPresented.set(false); }, std::move(buttons), std::move(message), titleVisible);
}

Element Element::fileChooser(std::string title, Binding<bool> isPresented,
                             std::vector<std::string> allowedTypes,
                             std::function<void(std::optional<std::string>)> onChoose) {
    return fileChooser(
        std::move(title), [isPresented] { return isPresented.get(); },
        [isPresented] { isPresented.set(false); }, std::move(allowedTypes), std::move(onChoose));
}

Element Element::fileChooser(std::string title, Binding<bool> isPresented,
                             std::vector<std::string> allowedTypes,
                             std::function<void(std::optional<std::string>)> onChoose,
                             std::function<void(std::string)> onFailure) {
    // The returned element can be ignored, because the call has already changed the node that this
    // element shares.
    fileChooser(std::move(title), isPresented, std::move(allowedTypes), std::move(onChoose));
    // The chooser was appended just above, so back() is that chooser and not an earlier
    // presentation. The check covers an empty element, on which nothing was attached.
    if (node_ && !node_->presentations.empty())
        node_->presentations.back().onChooseFailure = std::move(onFailure);
    return *this;
}

#undef PANE_MODIFIER

} // namespace pane::ui
