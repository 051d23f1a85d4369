#pragma once
// What both advanced-options sheets share: bindings to the checked name fields
// and to a selection of row ids, and authenticating before a save.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "accounts/ObservedWithAction.h"
#include "foundation/UUID.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

inline ui::Binding<std::string> bindChecked(ObservedWithAction<std::string>& field) {
    return {[&field] { return field.get(); }, [&field](std::string value) { field.set(std::move(value)); }};
}

std::string idText(const UUID& id);
std::string idText(std::int64_t id);
bool parseId(const std::string& text, UUID& id);
bool parseId(const std::string& text, std::int64_t& id);

// A table's selection of row ids as the toolkit sees it (their texts).
template <typename Id> ui::Binding<std::set<std::string>> bindIdSet(ui::State<std::set<Id>>& selection) {
    return {[&selection] {
                std::set<std::string> texts;
                for (const auto& id : selection.get())
                    texts.insert(idText(id));
                return texts;
            },
            [&selection](std::set<std::string> texts) {
                std::set<Id> ids;
                for (const auto& text : texts)
                    if (Id id{}; parseId(text, id))
                        ids.insert(id);
                selection.set(std::move(ids));
            }};
}

// The sheet's Cancel (Escape) and OK (Return, only while the record exists) around its form.
ui::Element cancelAndOKToolbar(ui::Element form, std::function<void()> cancel, std::function<void()> save,
                               bool recordExists);

// Asks for an administrator over the sheet's window; `then` runs on the main
// queue after a success, and only while `alive` is held by the sheet.
void authenticateThenOnMain(const ui::CurrentWindowAction& window, const std::weak_ptr<bool>& alive,
                            std::function<void()> then);

} // namespace pane
