#pragma once
// The account-administration service's automatic-login sheet: it asks for the
// chosen user's password and checks it against the user's stored hash. OK with
// the right password names the user for automatic login and stores the
// password (in the platform's obscured form, with the administrator
// authorization the process holds), then completes with true and goes away; a
// wrong password is refused in the sheet, which stays open. Cancel writes
// nothing and completes with false. Everything here runs on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Scheduler.h"
#include "platform/AccountRecords.h"
#include "ui/Binding.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

class AutoLoginSheet final : public ui::View {
public:
    AutoLoginSheet(UserRecordRef user, std::function<void(bool)> completion);
    ~AutoLoginSheet() override;

    static ui::SheetControl present(const std::shared_ptr<ui::Window>& over, UserRecordRef user,
                                    std::function<void(bool)> completion, Work onEnd = {});

    ui::Element body() override;
    void setControl(ui::SheetControl control) { control_ = std::move(control); }

    ui::State<std::string> password{std::string()};
    ui::State<std::optional<std::string>> error{std::nullopt};

    void confirm();
    void cancel();
    // The sheet ended without OK (cancelled, or its window closed).
    void cancelled();

private:
    void wipe();

    UserRecordRef user_;
    std::function<void(bool)> completion_;
    bool completed_ = false;
    ui::SheetControl control_;
};

// The sheet as a view attaches it: presented over the view's window while
// `isPresented` reads true, for `user`; when it ends, `isPresented` is set back
// to false and `onDismiss` runs.
ui::Element autoLoginSheet(ui::Element content, ui::Binding<bool> isPresented, Work onDismiss,
                           UserRecordRef user, std::function<void(bool)> completion);

} // namespace pane
