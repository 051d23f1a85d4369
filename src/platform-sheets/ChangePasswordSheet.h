#pragma once
// The account-administration service's change-password sheet, drawn with the
// toolkit over a window. For the user's own account it asks for the old
// password, the new one and its verification, and changes the password with
// the old one; for another user, after an administrator authenticated, only
// for the new one and its verification, and resets it as that administrator.
// Only the hash of the new password reaches the record. The completion
// reports a reset with the new password; a cancelled sheet reports none.
// Everything here runs on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Secret.h"
#include "platform/AccountRecords.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

// `newPassword` is set exactly when the password was reset.
using PasswordSheetCompletion = std::function<void(std::optional<Secret> newPassword)>;

class ChangePasswordSheet final : public ui::View {
public:
    ChangePasswordSheet(UserRecordRef user, bool ownAccount, PasswordSheetCompletion completion);
    ~ChangePasswordSheet() override;

    static ui::SheetControl present(const std::shared_ptr<ui::Window>& over, UserRecordRef user,
                                    bool ownAccount, PasswordSheetCompletion completion);

    ui::Element body() override;

    ui::State<std::string> oldPassword{std::string()};
    ui::State<std::string> newPassword{std::string()};
    ui::State<std::string> verify{std::string()};
    ui::State<std::optional<std::string>> error{std::nullopt};

    void setControl(ui::SheetControl control) { control_ = std::move(control); }
    // The sheet ended without a reset (cancelled, or its window closed).
    void cancelled();

private:
    void change();
    std::optional<std::string> problem() const;
    void wipeSecrets();
    template <typename T> ui::Binding<T> clearingError(ui::State<T>& field);

    UserRecordRef user_;
    bool ownAccount_;
    PasswordSheetCompletion completion_;
    ui::SheetControl control_;
};

} // namespace pane
