#pragma once
// The account-administration service's change-password sheet, drawn with the
// toolkit over a window. For the user's own account it asks for the old
// password, the new one and its verification, and changes the password with
// the old one (checked against the hash in constant time); for another user
// only for the new one and its verification, and resets it as an
// administrator: the one the process holds, else one typed into a prompt over
// the sheet. Only the hash of the new password reaches the record; the
// passwords live in the sheet's fields and in a Secret, and are overwritten
// when the sheet ends. Everything here runs on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Scheduler.h"
#include "foundation/Secret.h"
#include "platform/AccountRecords.h"
#include "platform/Authorization.h"
#include "ui/Binding.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

enum class ChangePasswordResponse : std::uint8_t { cancelled, didReset };

// `newPassword` is set exactly when the response is `didReset`.
using PasswordSheetCompletion =
    std::function<void(ChangePasswordResponse response, std::optional<Secret> newPassword)>;

class ChangePasswordSheet final : public ui::View {
public:
    ChangePasswordSheet(UserRecordRef user, bool ownAccount, PasswordSheetCompletion completion);
    ~ChangePasswordSheet() override;

    // `onEnd` runs once the sheet has gone, whatever ended it.
    static ui::SheetControl present(const std::shared_ptr<ui::Window>& over, UserRecordRef user,
                                    bool ownAccount, PasswordSheetCompletion completion, Work onEnd = {});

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
    // Runs `reset` with an administrator's authorization once one is known.
    void withAdministrator(std::function<void(const Authorization&)> reset);
    void finish(Secret fresh);
    void wipeSecrets();
    template <typename T> ui::Binding<T> clearingError(ui::State<T>& field);

    UserRecordRef user_;
    bool ownAccount_;
    PasswordSheetCompletion completion_;
    ui::SheetControl control_;
    ui::State<bool> prompting_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The sheet as a view attaches it: presented over the view's window while
// `isPresented` reads true, which is set back to false when the sheet ends.
ui::Element changePasswordSheet(ui::Element content, ui::Binding<bool> isPresented, UserRecordRef user,
                                bool ownAccount, PasswordSheetCompletion completion);

} // namespace pane
