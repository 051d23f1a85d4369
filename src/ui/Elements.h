#pragma once
// The node kinds a body is built from.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Binding.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace pane::ui {

// A localized text (looked up in the pane's catalogue) and a text shown as is.
Element Text(std::string_view key, std::string_view comment);
// A localized text with one parameter (the first %@, %s, %d or %lld of the key).
Element TextFormat(std::string_view key, std::string_view comment, std::string_view argument);
Element Verbatim(std::string text);
// The pane's name for a localized text of a literal key: the same as Text().
inline Element localizedText(std::string_view key, std::string_view comment) {
    return Text(key, comment);
}

// A title with a system symbol beside it.
Element Label(Element title, std::string symbol);
Element SystemImage(std::string name);
Element Image(ImageContent image);

Element Button(Element label, Work action);
Element Toggle(Element label, Binding<bool> isOn);
Element TextField(Element label, Binding<std::string> text, std::string prompt = {});
// Its value is shown as dots and never leaves the process.
Element SecureField(Element label, Binding<std::string> text, std::string prompt = {});

template <typename T> struct PickerOption {
    PickerOption(T optionValue, Element optionLabel, bool isDisabled = false, std::string optionId = {})
        : value(std::move(optionValue)), label(std::move(optionLabel)), disabled(isDisabled),
          id(std::move(optionId)) {}
    // An option whose label is a text shown as is: a long list builds no node for it.
    PickerOption(T optionValue, std::string optionTitle, bool isDisabled = false, std::string optionId = {})
        : value(std::move(optionValue)), title(std::move(optionTitle)), disabled(isDisabled),
          id(std::move(optionId)) {}
    T value;
    Element label;
    std::string title; // used when there is no label
    bool disabled = false;
    std::string id;
};

// Pickers with more options than this, all of plain text, keep them as data.
constexpr std::size_t manyOptions = 100;
// A plain text: what a long picker keeps of an option's label.
bool isPlainText(const Element& label);

// The option whose value equals the selection (by `equal`) is marked selected;
// choosing an option writes its value through the binding.
template <typename T, typename Equal = std::equal_to<T>>
Element Picker(Element label, Binding<T> selection, std::vector<PickerOption<T>> options, Equal equal = {}) {
    Element picker(Role::picker);
    if (!label.empty())
        picker.node().label.push_back(label.shared());
    const T current = selection.get();
    const bool asData = options.size() > manyOptions &&
                        std::all_of(options.begin(), options.end(), [](const PickerOption<T>& option) {
                            return option.label.empty() || isPlainText(option.label);
                        });
    if (asData) {
        auto choices = std::make_shared<PickerChoices>();
        std::vector<T> values;
        choices->items.reserve(options.size());
        values.reserve(options.size());
        for (auto& option : options) {
            if (equal(option.value, current))
                choices->selected = values.size();
            choices->items.push_back(
                {option.label.empty() ? std::move(option.title) : option.label.node().text,
                 std::move(option.id), option.disabled});
            values.push_back(std::move(option.value));
        }
        choices->choose = [selection, values = std::move(values)](std::size_t index) {
            selection.set(values[index]);
        };
        picker.node().choices = std::move(choices);
        return picker;
    }
    for (auto& option : options) {
        Element row(Role::option);
        if (option.label.empty() && !option.title.empty())
            option.label = Verbatim(std::move(option.title));
        if (!option.label.empty())
            row.node().label.push_back(option.label.shared());
        row.node().selected = equal(option.value, current);
        row.node().disabled = option.disabled;
        row.node().id = option.id;
        row.node().action = [selection, value = option.value] { selection.set(value); };
        picker.node().children.push_back(row.shared());
    }
    return picker;
}

Element Form(std::vector<Element> content);
Element Section(std::vector<Element> content, Element header = {}, Element footer = {});
// A list of rows; give each row an id().
Element List(std::vector<Element> rows);
// A list whose selection is the id of the selected row, or none.
Element List(Binding<std::optional<std::string>> selection, std::vector<Element> rows);
// A list whose selection is a set of row ids: choosing a row adds it to the
// selection, choosing a selected row takes it out.
Element List(Binding<std::set<std::string>> selection, std::vector<Element> rows);

// A row of a long list, built by `content` only when the row is realized (in or
// near a page's viewport, or asked for); `id` is the row's identity.
Element LazyRow(std::string id, std::function<Element()> content);

struct TableRow {
    std::string id;
    std::vector<Element> cells;
};
Element Table(std::vector<Element> columns, std::vector<TableRow> rows);

// A table whose selection is a set of row ids: tapping a row selects only it,
// toggling a row adds it to the selection or takes it out.
struct TableOptions {
    bool headersHidden = false;
    std::optional<double> height;      // a fixed height in points
    std::vector<Element> accessoryBar; // buttons drawn under the table
};
Element Table(std::vector<Element> columns, std::vector<TableRow> rows,
              Binding<std::set<std::string>> selection, TableOptions options);

// A text field for an optional integer: the value in decimal without digit
// grouping; text that is no integer (or none) sets none.
Element IntegerField(Element label, Binding<std::optional<std::int64_t>> value, std::string prompt = {});
// The text an integer field reads as a value, if any.
std::optional<std::int64_t> parseInteger(const std::string& text);

// A section whose action area holds the given buttons.
Element ActionSection(std::vector<Element> content, Element header, std::vector<Element> actions);

Element HStack(std::vector<Element> content, Alignment alignment = Alignment::center,
               std::optional<double> spacing = std::nullopt);
Element VStack(std::vector<Element> content, Alignment alignment = Alignment::center,
               std::optional<double> spacing = std::nullopt);
Element ZStack(std::vector<Element> content, Alignment alignment = Alignment::center);
Element Group(std::vector<Element> content);
Element Spacer();

// Indeterminate, circular.
Element ProgressView();
Element ProgressView(double fraction);
// Determinate, drawn as a ring: `fraction` of a total of 1.
Element CircularProgressView(double fraction);

Element Menu(Element label, std::vector<Element> items);
// The toolkit's round help button.
Element HelpButton(Work action);
// A form row with a label on the leading side and its content on the trailing side.
Element LabeledRow(Element label, std::vector<Element> content);
Element ToolbarItem(ToolbarPlacement placement, Element content);

// The host's note on a setting that something other than the user manages.
struct RestrictionOptions {
    std::string numberStyle = "singular";
    std::string managedBy = "profile";
    std::string symbol; // a system symbol, or none
    std::optional<ImageContent> image;
    SymbolRendering rendering = SymbolRendering::monochrome;
    std::optional<std::string> text; // none: the host's own wording for `managedBy`
    Color style = Color::secondary;
};
Element ManagedRestriction(RestrictionOptions options);
// The host's wording of a managed-by value.
std::string restrictionWording(const std::string& managedBy);

} // namespace pane::ui
