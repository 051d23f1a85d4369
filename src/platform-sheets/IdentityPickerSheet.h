#pragma once
// The platform's identity picker as a sheet of the toolkit: the identities of
// the network directory that the picker's configuration offers (network users
// only, or also groups), one toggle each, several at once when allowed; "OK"
// answers OK with the picked ones in the list's order, "Cancel" cancels.
// Installs itself as the picker's presenter while it lives.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/Identities.h"
#include "platform/IdentityPicker.h"
#include "ui/Binding.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

class IdentityPickerSheet final : public ui::View {
public:
    IdentityPickerSheet(IdentityPicker& picker, std::vector<NetworkIdentity> offered);
    ui::Element body() override;

    ui::State<std::set<std::string>> picked{std::set<std::string>{}};
    void toggle(const std::string& id);
    void setControl(ui::SheetControl control) { control_ = std::move(control); }
    // The picked identities, in the order offered.
    std::vector<PickedIdentity> pickedIdentities() const;

    // What the directory offers under the configuration.
    static std::vector<NetworkIdentity> offeredBy(const IdentityPicker::Configuration& configuration);

    class Presenter final : public IdentityPicker::Presenter {
    public:
        Presenter();
        ~Presenter() override;
        void present(IdentityPicker& picker, int windowNumber, std::function<void(int)> done) override;
    };

private:
    IdentityPicker& picker_;
    std::vector<NetworkIdentity> offered_;
    ui::SheetControl control_;
};

} // namespace pane
