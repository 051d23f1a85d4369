#pragma once
// The group advanced-options sheet: the group's ID, name and UUID over the
// shared edit model; OK authenticates and saves, then closes.

#include <memory>

#include "advanced-options/AccountAdvancedController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class GroupAdvancedView final : public ui::View {
public:
    explicit GroupAdvancedView(ui::Binding<bool> isPresented);
    ui::Element body() override;

    AccountAdvancedController& advancedController;
    ui::Binding<bool> isPresented;

    ui::Binding<std::optional<std::int64_t>> groupIDBinding();
    void makeNewUUID();
    void authenticateAndSave();
    void saveAfterAuthentication();

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pane
