#pragma once
// The mobile home sheet, as far as the user detail needs it: a sheet whose
// Cancel closes it. The volume choice and the request come with its full form.

#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class MobileHomeView final : public ui::View {
public:
    explicit MobileHomeView(ui::Binding<bool> isPresented) : isPresented_(std::move(isPresented)) {}
    ui::Element body() override;

private:
    ui::Binding<bool> isPresented_;
};

} // namespace pane
