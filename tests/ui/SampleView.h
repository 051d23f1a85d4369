#pragma once
// A small view of the toolkit's own, shown in the window until the pane's root
// view is there: a list, a toggle, and a sheet with a field and a confirming button.

#include <string>
#include <vector>

#include "ui/Binding.h"
#include "ui/View.h"

namespace pane::ui {

class SampleView final : public View {
public:
    Element body() override;

    State<std::vector<std::string>> items{std::vector<std::string>{"Apples", "Pears"}};
    State<bool> showDetails{false};
    State<bool> showAddSheet{false};
    State<std::string> draftName{std::string()};

private:
    Element addSheet();
    void addDraft();
};

} // namespace pane::ui
