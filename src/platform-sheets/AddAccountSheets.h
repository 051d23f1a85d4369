#pragma once
// The account-administration service's add-user and add-group sheets, drawn
// with the toolkit over a window. The sheet asks for the new account's details,
// checks the name rules, asks for an administrator's name and password itself
// unless the options bring them, and has the directory's write service create
// the record: it reports progress 0 when creation starts, then completes with
// the outcome. A creation the service refuses shows its error in the sheet,
// which stays open. A cancelled sheet creates nothing and completes
// unsuccessfully without having reported progress. Everything here runs on the
// main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Scheduler.h"
#include "foundation/Secret.h"
#include "platform/AccountRecords.h"
#include "platform/AddUserOptions.h"
#include "platform/Authorization.h"
#include "ui/Binding.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

using AccountCreationProgress = std::function<void(double progress)>;
using UserCreationCompletion = std::function<void(bool success, UserRecordRef record)>;
using GroupCreationCompletion = std::function<void(bool success, GroupRecordRef record)>;

// A name for a new account made from a full name: its letters and digits, in
// lower case, without leading digits, at most 32 characters.
std::string suggestedAccountName(const std::string& fullName);

// What both sheets share: the fields common to users and groups, the error line,
// the administrator check and the end of the sheet.
class AddAccountSheet : public ui::View {
public:
    ui::State<std::string> fullName{std::string()};
    ui::State<std::string> accountName{std::string()};
    ui::State<std::optional<std::string>> error{std::nullopt};
    ui::State<std::string> errorField{std::string()}; // the identifier of the field the error concerns

    void setControl(ui::SheetControl control) { control_ = std::move(control); }
    // Cancel: nothing is created; the completion reports no success.
    void cancel();
    // The sheet ended without a creation (cancelled, or its window closed).
    void cancelled();

protected:
    AddAccountSheet(std::optional<std::string> unlockUserName, std::optional<Secret> unlockPassword,
                    AccountCreationProgress progress);

    ui::Element nameFields();
    ui::Element errorLine();
    // Says which empty field keeps the confirming button disabled, while one does.
    ui::Element requiredLine(const std::string& confirmTitle);
    std::vector<ui::Element> toolbar(const std::string& confirmTitle);
    // Follows the full name until the person types an account name of their own.
    void setFullName(std::string name);
    void setAccountName(std::string name);
    // A field whose every change takes the error line away: it spoke of what was there before.
    template <typename T> ui::Binding<T> clearingError(ui::State<T>& field) {
        return {[&field] { return field.get(); },
                [this, &field](T value) {
                    if (value == field.peek())
                        return;
                    clearError();
                    field.set(std::move(value));
                }};
    }
    void clearError();
    // The reason the confirming button is disabled (a required field is empty), or none.
    std::optional<std::string> missingField(const std::string& confirmTitle) const;
    // The error text for a name the rules refuse, or none.
    std::optional<std::string> nameProblem(const std::string& name) const;
    // Runs `create` with an administrator's authorization once one is known:
    // the one the options bring when the machine accepts it, otherwise the one
    // typed into a prompt over this sheet.
    using Create = std::function<void(const Authorization&)>;
    void withAdministrator(Create create);
    void reportProgressZero();
    void finish(); // after a successful creation
    virtual void create() = 0;
    virtual void completeUnsuccessfully() = 0;
    virtual void wipeSecrets() {}

    ui::SheetControl control_;

private:
    std::optional<std::string> unlockUserName_;
    std::optional<Secret> unlockPassword_;
    AccountCreationProgress progress_;
    bool accountNameEdited_ = false;
    ui::State<bool> prompting_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AddUserSheet final : public AddAccountSheet {
public:
    AddUserSheet(AddUserOptions options, AccountCreationProgress progress, UserCreationCompletion completion);
    ~AddUserSheet() override;

    // `onEnd` runs once the sheet has gone, whatever ended it.
    static ui::SheetControl present(const std::shared_ptr<ui::Window>& over, AddUserOptions options,
                                    AccountCreationProgress progress, UserCreationCompletion completion,
                                    Work onEnd = {});

    ui::Element body() override;

    ui::State<std::string> password{std::string()};
    ui::State<std::string> verify{std::string()};
    ui::State<bool> administrator{false};

private:
    void create() override;
    // Empty, or not the same in both fields.
    std::optional<std::string> passwordProblem() const;
    void completeUnsuccessfully() override;
    void wipeSecrets() override;

    bool warnAboutAutoLogin_;
    UserCreationCompletion completion_;
};

class AddGroupSheet final : public AddAccountSheet {
public:
    // Asks for no administrator when the process holds one's authorization.
    AddGroupSheet(AccountCreationProgress progress, GroupCreationCompletion completion);

    static ui::SheetControl present(const std::shared_ptr<ui::Window>& over, AccountCreationProgress progress,
                                    GroupCreationCompletion completion, Work onEnd = {});

    ui::Element body() override;

private:
    void create() override;
    void completeUnsuccessfully() override;

    GroupCreationCompletion completion_;
};

// The sheets as a view attaches them: presented over the view's window while
// `isPresented` reads true; when the sheet ends, `isPresented` is set back to
// false and `onDismiss` runs; setting `isPresented` to false closes the sheet
// as cancelled. The options and callbacks are those of the render that opened it.
ui::Element addUserSheet(ui::Element content, ui::Binding<bool> isPresented, Work onDismiss,
                         AddUserOptions options, AccountCreationProgress progress,
                         UserCreationCompletion completion);
ui::Element addGroupSheet(ui::Element content, ui::Binding<bool> isPresented, Work onDismiss,
                          AccountCreationProgress progress, GroupCreationCompletion completion);

} // namespace pane
