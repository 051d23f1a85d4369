#pragma once
// The mobile home sheet: the logged-in network user picks the volume for a
// mobile home and confirms; after administrator authentication and the space
// check, both sheets close and the request is stored a moment later, which
// logs the user out. The presenter prepares the controller's volumes first.

#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountsController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class MobileHomeView final : public ui::View, public std::enable_shared_from_this<MobileHomeView> {
public:
    explicit MobileHomeView(ui::Binding<bool> isPresented);
    ui::Element body() override;

    AccountsController& accountsController;
    ui::Binding<bool> isPresented;
    ui::State<bool> showConfirmation{false};
    ui::State<std::string> alertTitle{std::string()};
    ui::State<std::string> alertMessage{std::string()};
    ui::State<bool> showError{false};

    // Cancel: closes the sheet; the list no longer follows mounts.
    void stopObservingVolumes();
    // "Create…": the confirmation's texts for where the home goes.
    void prepareConfirmation();
    // After a successful authentication.
    void createMobileAccount();

private:
    ui::Element volumePicker();
    std::vector<ui::Element> toolbar();
    void authenticateAndCreate();
    void removeMountObservers();
};

// The label of one volume in the picker: its name and icon, or a placeholder's text.
struct MyPickerOptionBody {
    std::shared_ptr<AccountsController::Volume> volume;
    ui::Element body() const;
};

} // namespace pane
