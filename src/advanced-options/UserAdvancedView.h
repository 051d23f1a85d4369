#pragma once
// The user advanced-options sheet: a grouped form over the shared edit model,
// already loaded for the user. Controls write straight into the model; OK
// authenticates, asks the model whether a restart is due, confirms it, and saves.

#include <memory>
#include <set>

#include "advanced-options/AccountAdvancedController.h"
#include "foundation/UUID.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class UserAdvancedView final : public ui::View {
public:
    explicit UserAdvancedView(ui::Binding<bool> isPresented);
    ui::Element body() override;

    AccountAdvancedController& advancedController;
    ui::Binding<bool> isPresented;
    ui::State<bool> showShellChooser{false};
    ui::State<bool> showDirectoryChooser{false};
    ui::State<bool> showUserAdvancedWarning{false};
    ui::State<std::set<UUID>> selectedVelmoraIDs;
    ui::State<std::set<std::int64_t>> selectedAliases;

    ui::Binding<std::optional<std::int64_t>> userIDBinding();
    void shellChosen(const std::optional<std::string>& path, const std::optional<std::string>& failure);
    void homeDirectoryChosen(const std::optional<std::string>& path,
                             const std::optional<std::string>& failure);
    void addVelmoraIDRow();
    void removeSelectedVelmoraIDs();
    void openVelmoraAccountSite();
    void addAliasRow();
    void removeSelectedAliases();
    void authenticateAndSave();
    void saveAfterAuthentication();
    void confirmRestart();
    void cancelRestart();

    // The maker's online-account sign-up site.
    static constexpr const char* velmoraAccountSite = "https://account.velmora.example/";

private:
    ui::Element recordSection();
    ui::Element shellSection();
    ui::Element homeSection();
    ui::Element identifierSection();
    ui::Element velmoraSection();
    ui::Element aliasesSection();
    ui::Element toolbarItems(ui::Element form);

    // Follow-ups of an authentication run only while the sheet lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pane
