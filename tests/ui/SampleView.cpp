/*
 * Draws a form from four pieces of observed state and changes that state through bindings and
 * button closures. The Add Item button clears the draft and raises the sheet flag, the sheet edits
 * the draft through a binding, and confirming appends the draft to the items and lowers the flag.
 * Rows, count and sheet are derived from the state each time the body is built.
 */
#include "ui/SampleView.h"

#include <fmt/format.h>

#include "ui/Elements.h"

namespace pane::ui {

Element SampleView::body() {
    std::vector<Element> rows;
    for (const auto& item : items.get())
        rows.push_back(Verbatim(item).id(item));
    // Taken from the same list as the rows, so the count text agrees with them: two items give "2
    // items".
    const auto count = items.get().size();
    return Form({
                    Section(std::move(rows), Verbatim("Items")),
                    Section({
                                Toggle(Verbatim("Show details"), bind(showDetails)).toggleStyleSwitch(),
                                showDetails.get() ? Verbatim(fmt::format("{} items", count))
                                                        .foregroundColor(Color::secondary)
                                                        .identifier("item-count")
                                                  : Element(),
                                HStack({Spacer(), Button(Verbatim("Add Item…"),
                                                         [this] {
                                                             // Cancel leaves the draft as typed, so it is emptied
                                                             // here, before the sheet shows; otherwise the
                                                             // cancelled name would be back in the field.
                                                             draftName.set("");
                                                             showAddSheet.set(true);
                                                         })}),
                            })
                        .id("controls"),
                })
        .formStyleGrouped()
        .sheet(bind(showAddSheet), [this] { return addSheet(); });
}

Element SampleView::addSheet() {
    return Form({Section({TextField(Verbatim("Name"), bind(draftName), "New item")}, Verbatim("New Item"))})
        .formStyleGrouped()
        .toolbar({
            ToolbarItem(ToolbarPlacement::cancellationAction,
                        Button(Verbatim("Cancel"), [this] { showAddSheet.set(false); })),
            ToolbarItem(ToolbarPlacement::confirmationAction,
                        Button(Verbatim("Add"), [this] { addDraft(); })
                            .keyboardShortcut(KeyboardShortcut::defaultAction())
                            .disabled(draftName.get().empty())),
        });
}

void SampleView::addDraft() {
    const std::string name = draftName.get();
    // The Add button is disabled for an empty draft as well; this check keeps empty names out
    // whichever way the method is reached.
    if (name.empty())
        return;
    items.modify([&](auto& list) { list.push_back(name); });
    showAddSheet.set(false);
}

} // namespace pane::ui
