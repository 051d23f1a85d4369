#pragma once
// The node tree: what a view's body() builds.
//
// A body returns an Element, a handle on one node under construction; the
// element's modifiers fill that node in place and return the element, so a body
// reads as a chain: Text("Users", "Section title.").font(Font::headline). Once
// body() has returned, nobody changes the nodes again: the view host copies them
// into the rendered tree, giving each its path and its inherited enabled state.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Scheduler.h"
#include "ui/Binding.h"
#include "ui/Compact.h"

namespace pane::ui {

class View;
class ButtonStyle;
struct Node;
using NodeRef = std::shared_ptr<const Node>;
using NodeList = CompactVector<NodeRef>;

enum class Role {
    window, // a rendered layer: the pane's window
    sheet,  // a rendered layer: a presented sheet
    alert,  // a rendered layer: an alert or confirmation dialog
    fileChooser,
    view, // a view whose body is the node's only child
    group,
    text,
    label,
    image,
    button,
    toggle,
    picker,
    option,
    textField,
    secureField,
    form,
    section,
    list,
    table,
    row,
    hstack,
    vstack,
    zstack,
    spacer,
    progress,
    menu,
    helpButton,
    labeledRow,
    restriction,
};
const char* roleName(Role role);

enum class Color {
    primary,
    secondary,
    tertiary,
    red,
    orange,
    green,
    blue,
    accent,
    secondaryLabel,
    tertiaryLabel,
    clear,
    gray,
    // Status badges.
    yellow,
    quaternaryLabel,
};
const char* colorName(Color color);

enum class Font { body, headline, subheadline, footnote, caption, title, largeTitle };
const char* fontName(Font font);

enum class Alignment { center, leading, trailing, top, bottom, firstTextBaseline };
const char* alignmentName(Alignment alignment);

enum class ButtonRole { none, destructive, cancel };

enum class SymbolRendering { monochrome, hierarchical, multicolor };

enum class PickerStyle { automatic, inlineRadio, menu, popUp };

enum class ToolbarPlacement { automatic, cancellationAction, confirmationAction };

enum class ControlSize { regular, small, mini, large };

// How much an alert asks for attention: critical ones carry the caution badge.
enum class AlertSeverity { automatic, critical };

// Modifier keys of a keyboard shortcut (a bit set).
enum Modifier : unsigned { noModifiers = 0, command = 1, shift = 2, option = 4, control = 8 };

struct KeyboardShortcut {
    std::string key; // "return", "escape", or one character such as "d"
    unsigned modifiers = noModifiers;

    static KeyboardShortcut defaultAction() { return {"return", noModifiers}; }
    static KeyboardShortcut cancelAction() { return {"escape", noModifiers}; }
    // Letters match with or without Shift or Option and in either case.
    bool matches(const std::string& pressedKey, unsigned pressedModifiers) const;
    std::string description() const; // "⌘D", "Return", "⌘Escape"
};

// A picture to draw: encoded bytes (shared, not copied: point into the owner's
// buffer with shared_ptr's aliasing constructor) or a named file.
struct ImageContent {
    std::string name; // for the outline and logs
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::string file;
    std::optional<double> width, height; // points; none: the content's own size
};

struct Node;
class Element;

// An alert's or confirmation dialog's button.
struct AlertButton;

// A presentation attached to a node (sheet, alert, confirmation dialog, file
// chooser); built by the modifiers below, shown by the view host while its
// binding reads true.
struct Presentation {
    enum class Kind { sheet, alert, confirmationDialog, fileChooser };
    Kind kind = Kind::sheet;
    std::string identity;                              // tells two items of one sheet apart
    std::function<std::string()> currentIdentity;      // the item's identity now
    std::function<bool()> isPresented;                 // the binding's getter
    std::function<void()> clearBinding;                // the binding's setter, with false or none
    std::function<void()> onDismiss;                   // the sheet's dismiss action, if any
    std::shared_ptr<Node> content;                     // sheet content, built while presented
    std::string title;                                 // alert, dialog, file chooser
    std::optional<std::string> message;                // alert, dialog
    bool titleVisible = true;                          // dialog: automatic title visibility shows it
    AlertSeverity severity = AlertSeverity::automatic; // alert, dialog
    std::vector<AlertButton> buttons;                  // alert, dialog
    std::vector<std::string> allowedTypes;             // file chooser
    std::function<void(std::optional<std::string>)> onChooseFile; // file chooser: a path or none
    // File chooser: its completion failed (a path it cannot give), with the description.
    std::function<void(std::string)> onChooseFailure;
    // Alert, dialog: a picture the window draws beside the title (none: no icon).
    std::optional<ImageContent> icon;
};

// A long picker's options, kept as data rather than as nodes: the page is sent
// them only when a person opens the menu, and a render copies strings only.
struct PickerChoice {
    std::string title;
    std::string id; // identity among the options (none: its place)
    bool disabled = false;
};
struct PickerChoices {
    static constexpr std::size_t none = SIZE_MAX;
    std::vector<PickerChoice> items;
    std::size_t selected = none;
    std::function<void(std::size_t)> choose;
};

// A task started when a node comes on screen, cancelled when it goes.
struct TaskHook {
    Priority priority = Priority::userInitiated;
    Work work;
};

// onChange: the value seen at this render; `compare` gets the previous render's.
struct ChangeHook {
    std::any value;
    std::function<void(const std::any& previous)> compare;
};

// What the page server caches on a rendered node. Copying a node never reads
// it, since the server's thread may be writing it then; a copy starts empty.
struct PageCache {
    PageCache() = default;
    PageCache(const PageCache&) {}
    PageCache& operator=(const PageCache&) { return *this; }
    mutable std::shared_ptr<const void> value;
};

struct Node {
    Role role = Role::group;

    // Texts. For a localized text, `text` is the looked-up string and `key` and
    // `comment` are what it was looked up with.
    std::string text;
    CompactString key;
    CompactString comment;
    bool localizedText = false;

    // Images: a system symbol by name, or a platform picture.
    CompactString symbol;
    CompactOptional<ImageContent> image;
    SymbolRendering rendering = SymbolRendering::monochrome;
    CompactVector<Color> paletteColors;

    // Slots. A control's label is kept apart from its content.
    NodeList children;
    NodeList label;
    NodeList header;
    NodeList footer;
    NodeList overlays;
    NodeList accessories; // a row's trailing accessories and info button
    NodeList contextMenu;
    NodeList toolbar;

    // Modifiers.
    bool disabled = false;
    bool hidden = false;
    bool labelsHidden = false;
    CompactString help;
    CompactString identifier; // for tests: found by ui.identified("…")
    // What assistive technology reads for a button or picture drawn without words,
    // or the name of a sheet's content.
    CompactString accessibilityLabel;
    // An error line: announced when it appears; `errorField` is the identifier of
    // the field it concerns, if one.
    bool errorLine = false;
    CompactString errorField;
    std::string id; // identity among siblings (rows keyed by account)
    std::optional<Color> color;
    std::optional<Font> font;
    CompactMap layout;   // frame, padding, offset, alignment, spacing, clip…
    CompactString style; // form, toggle, picker, progress style
    ToolbarPlacement placement = ToolbarPlacement::automatic;

    // Controls.
    ButtonRole buttonRole = ButtonRole::none;
    CompactOptional<KeyboardShortcut> shortcut;
    CompactFunction<void()> action;               // button, option, menu item, row selection
    bool isOn = false;                            // toggle
    CompactFunction<void(bool)> setOn;            // toggle
    CompactString value;                          // text and secure fields
    CompactString prompt;                         // text and secure fields
    CompactFunction<void(std::string)> setValue;  // text and secure fields
    bool focused = false;                         // text and secure fields
    CompactFunction<void(bool)> setFocused;       // text and secure fields
    bool selected = false;                        // option, row
    std::shared_ptr<const PickerChoices> choices; // a long picker's options
    CompactOptional<double> progressValue;        // none: indeterminate
    CompactFunction<void(bool)> onHover;
    std::shared_ptr<ButtonStyle> buttonStyle;

    // Life cycle.
    CompactVector<Work> onAppear;
    CompactVector<Work> onDisappear;
    CompactVector<TaskHook> tasks;
    CompactVector<ChangeHook> changes;
    CompactVector<Presentation> presentations;

    // A view: either one its owner holds, or one the host keeps by path.
    std::shared_ptr<View> view;
    CompactFunction<std::shared_ptr<View>()> makeView;
    CompactFunction<void(View&)> updateView;
    bool updateObserved = false; // updateView writes observed state only
    // A row built only when the host realizes it (LazyRow); none: built already.
    CompactFunction<std::shared_ptr<Node>()> deferred;

    // Filled in the rendered tree.
    std::string path;
    bool enabled = true;
    // A row of a long list the host has not realized: only its place, path and id.
    bool unrealized = false;
    int window = 0;
    NodeRef presented; // the layer this node presents, if shown
    // The node as the page server wrote it (ui/PageTree), kept while the node lives.
    PageCache pageCache;
};

// An id as a part of a path: the characters that separate parts escaped.
std::string escapedId(const std::string& id);
// The path of a long picker's option.
std::string choicePath(const Node& picker, std::size_t index);

// The label's texts, or the node's own text: what a person reads on a control.
std::string titleOf(const Node& node);
// Every text inside a node, in reading order.
std::vector<std::string> textsOf(const Node& node);

class Element {
public:
    Element() = default;
    explicit Element(Role role);
    explicit Element(std::shared_ptr<Node> node) : node_(std::move(node)) {}

    bool empty() const { return !node_; }
    Node& node() { return *node_; }
    const std::shared_ptr<Node>& shared() const { return node_; }

    // Modifiers (on an empty element they do nothing).
    Element disabled(bool disabled = true);
    Element hidden(bool hidden = true);
    Element labelsHidden();
    Element help(std::string text);
    Element identifier(std::string identifier);
    Element accessibilityLabel(std::string label);
    // Marks a text as an error line about the field with identifier `field` (none: the whole form).
    Element errorLine(std::string field = {});
    Element id(std::string identity);
    Element foregroundColor(Color color);
    Element font(Font font);
    Element frame(std::optional<double> width, std::optional<double> height,
                  Alignment alignment = Alignment::center);
    Element frameFilling(Alignment alignment = Alignment::leading); // full available width and height
    Element padding(double points = 8);
    Element offset(double x, double y);
    Element clipCircle();
    Element contentShape(std::string shape);
    Element layoutProperty(std::string name, std::string value);
    Element overlay(Element content, Alignment alignment = Alignment::center);
    Element symbolRendering(SymbolRendering rendering, std::vector<Color> colors = {});
    Element role(ButtonRole role);
    Element keyboardShortcut(KeyboardShortcut shortcut);
    Element keyboardShortcut(std::string key, unsigned modifiers);
    Element formStyleGrouped();
    Element toggleStyleSwitch();
    Element pickerStyle(PickerStyle style);
    Element controlSize(ControlSize size);
    // Drawn this opaque (0 to 1); a transparent node keeps its place and stays in the tree.
    Element opacity(double value);
    // A button drawn without its border and background.
    Element buttonStyleBorderless();
    Element buttonStyle(std::shared_ptr<ButtonStyle> style);
    Element animation(std::string curve);
    Element focused(std::function<bool()> isFocused, std::function<void(bool)> setFocused);
    Element onHover(std::function<void(bool)> action);

    // A form row's info button (an "Info" button among the row's accessories).
    Element infoAction(Work action);
    Element accessory(Element element);
    Element contextMenu(std::vector<Element> items);
    Element toolbar(std::vector<Element> items);

    Element onAppear(Work action);
    Element onDisappear(Work action);
    Element task(Work work, Priority priority = Priority::userInitiated);
    template <typename T>
    Element onChange(T value, std::function<void(const T& before, const T& after)> action) {
        if (!node_)
            return *this;
        node_->changes.push_back({std::any(value), [value, action](const std::any& previous) {
                                      const T* before = std::any_cast<T>(&previous);
                                      if (before && !(*before == value))
                                          action(*before, value);
                                  }});
        return *this;
    }

    // Presentations.
    Element sheet(std::function<bool()> isPresented, std::function<void()> clear,
                  std::function<Element()> content, Work onDismiss = {});
    Element alert(std::string title, std::function<bool()> isPresented, std::function<void()> clear,
                  std::vector<AlertButton> buttons = {}, std::optional<std::string> message = std::nullopt);
    Element confirmationDialog(std::string title, std::function<bool()> isPresented,
                               std::function<void()> clear, std::vector<AlertButton> buttons,
                               std::optional<std::string> message = std::nullopt, bool titleVisible = true);
    Element fileChooser(std::string title, std::function<bool()> isPresented, std::function<void()> clear,
                        std::vector<std::string> allowedTypes,
                        std::function<void(std::optional<std::string>)> onChoose);
    Element presentation(Presentation presentation);
    // The severity of the alert or dialog attached just before.
    Element dialogSeverity(AlertSeverity severity);
    // Gives the alert or dialog declared last on this node an icon.
    Element alertIcon(ImageContent icon);

    // The same, bound: closing the presentation writes false through the binding.
    Element sheet(Binding<bool> isPresented, std::function<Element()> content, Work onDismiss = {});
    Element alert(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons = {},
                  std::optional<std::string> message = std::nullopt);
    Element confirmationDialog(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                               std::optional<std::string> message = std::nullopt, bool titleVisible = true);
    Element fileChooser(std::string title, Binding<bool> isPresented, std::vector<std::string> allowedTypes,
                        std::function<void(std::optional<std::string>)> onChoose);
    // The same, whose completion may also fail with a description.
    Element fileChooser(std::string title, Binding<bool> isPresented, std::vector<std::string> allowedTypes,
                        std::function<void(std::optional<std::string>)> onChoose,
                        std::function<void(std::string)> onFailure);

    // A sheet presented while an optional item (a pointer or std::optional) is
    // set; its content is built for that item, and closing it resets the item.
    // A new item closes the sheet of the old one and opens a new one.
    template <typename Item>
    Element sheet(Binding<Item> item, std::function<Element(const Item&)> content, Work onDismiss = {}) {
        if (!node_)
            return *this;
        Presentation presentation;
        presentation.kind = Presentation::Kind::sheet;
        const Item current = item.get();
        presentation.isPresented = [item] { return static_cast<bool>(item.get()); };
        presentation.clearBinding = [item] { item.set(Item{}); };
        presentation.currentIdentity = [item] {
            const Item now = item.get();
            return static_cast<bool>(now) ? itemIdentity(now) : std::string();
        };
        presentation.onDismiss = std::move(onDismiss);
        if (static_cast<bool>(current)) {
            presentation.identity = itemIdentity(current);
            Element built = content(current);
            presentation.content = built.shared();
        }
        return this->presentation(std::move(presentation));
    }

private:
    template <typename Item> static std::string itemIdentity(const Item& item) {
        if constexpr (requires { item.get(); })
            return std::to_string(reinterpret_cast<std::uintptr_t>(item.get()));
        else if constexpr (requires { item->id; })
            return identityText(item->id);
        else
            return "item";
    }
    static std::string identityText(const std::string& id) { return id; }
    template <typename N> static std::string identityText(const N& id) { return std::to_string(id); }

    std::shared_ptr<Node> node_;
};

struct AlertButton {
    AlertButton(Element buttonLabel, ButtonRole buttonRole = ButtonRole::none, Work buttonAction = {},
                std::optional<KeyboardShortcut> keyboardShortcut = std::nullopt)
        : label(std::move(buttonLabel)), role(buttonRole), action(std::move(buttonAction)),
          shortcut(std::move(keyboardShortcut)) {}
    Element label;
    ButtonRole role = ButtonRole::none;
    Work action;
    std::optional<KeyboardShortcut> shortcut;
};

} // namespace pane::ui
