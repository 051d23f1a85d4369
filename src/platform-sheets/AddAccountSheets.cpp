/*
 * Draws the sheets that create a user or a group and runs a creation from button to outcome.
 * create() checks the typed fields, then hands a callback to withAdministrator(), which runs it
 * once an authorization is at hand, possibly after a prompt. The callback checks the name again,
 * reports progress, calls the write service and, on success, completes and ends the sheet through
 * finish(). Problems go into the shared error and errorField states, which errorLine() draws.
 * presentOver() gives a sheet its control and turns an end without a creation into cancelled().
 */
#include "platform-sheets/AddAccountSheets.h"

#include <algorithm>

#include "platform-sheets/AttachedSheet.h"
#include "platform-sheets/SheetAdministrator.h"
#include "platform/AccountAdministration.h"
#include "platform/AdministratorPrompt.h"
#include "platform/DirectoryAdministration.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
// suggestedAccountName() cuts to this length; the sentence in nameProblem() states the same 32 in
// words, so the two must change together.
constexpr std::size_t longestAccountName = 32;

// The characters are zeroed before the clear because clear() by itself need not erase the old text
// from the buffer.
void overwrite(State<std::string>& field) {
    field.modify([](std::string& text) {
        std::fill(text.begin(), text.end(), '\0');
        text.clear();
    });
}

// The sheet's sentence for an error of the write service (its own is logged
// in the machine's journal).
std::string creationProblem(const PlatformError& error, const char* inUse, const char* otherwise) {
    // Both clashes get the caller's one sentence, which speaks of name and ID together. A refused
    // authorization and a failed save have sentences of their own, so the caller's fallback serves
    // the codes not listed here.
    switch (error.code) {
    case directory_status::nameTaken:
    case directory_status::idTaken:
        return inUse;
    case authorization_status::denied:
        return administratorRefusal;
    case directory_status::saveFailed:
        return unsavedChangeSentence(error);
    default:
        return otherwise;
    }
}

// A name in use, or one that differs from a name in use only in capitals.
std::string takenNameProblem(const std::string& name) {
    const auto machine = AccountAdministration::machine();
    // With the name "ana" and an existing "Ana", the lookup returns "Ana", the strings differ, and
    // the first sentence names the existing one. An exact match, no machine, or a lookup that
    // finds nothing gets the plain sentence.
    const auto existing = machine ? AccountAdministration::nameInUse(*machine, name) : std::nullopt;
    if (existing && *existing != name)
        return "The name “" + name + "” differs only in capitals from “" + *existing +
               "”, the name of another user or group.";
    return "The name “" + name + "” is already used by another user or group.";
}

// Presents a sheet view over the window; a sheet that ends without a creation
// completes unsuccessfully.
SheetControl presentOver(const std::shared_ptr<Window>& over, std::shared_ptr<AddAccountSheet> sheet,
                         Work onEnd) {
    return over->presentSheet(
        [sheet](SheetControl control) {
            // The sheet gets its control before its view is embedded, so cancel() and finish()
            // have something to act on once the buttons exist. Both lambdas hold the shared
            // pointer, which keeps the sheet alive for as long as they are kept.
            sheet->setControl(control);
            return Embed(sheet);
        },
        [sheet, onEnd = std::move(onEnd)](bool created) {
            // The sheet hears of its end before onEnd runs, so the report of no success precedes
            // the owner's dismissal work. After a creation cancelled() is skipped, because
            // create() has already completed with the record.
            if (!created)
                sheet->cancelled();
            if (onEnd)
                onEnd();
        });
}
} // namespace

// Works byte by byte and drops whatever is not an ASCII letter or digit, including the bytes of
// accented letters. "2nd Floor Ana" becomes "2ndfloorana", then "ndfloorana" once the leading
// digit is erased.
std::string suggestedAccountName(const std::string& fullName) {
    std::string name;
    for (const char c : fullName) {
        if (c >= 'A' && c <= 'Z')
            name += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
    }
    // A name of digits alone has no first letter, so all of it is erased: "123" suggests an empty
    // name.
    const auto firstLetter = name.find_first_not_of("0123456789");
    name.erase(0, firstLetter == std::string::npos ? name.size() : firstLetter);
    if (name.size() > longestAccountName)
        name.resize(longestAccountName);
    return name;
}

// The shared part.

AddAccountSheet::AddAccountSheet(std::optional<std::string> unlockUserName,
                                 std::optional<Secret> unlockPassword, AccountCreationProgress progress)
    : unlockUserName_(std::move(unlockUserName)), unlockPassword_(std::move(unlockPassword)),
      progress_(std::move(progress)) {}

// Only asks the control to end the sheet. Wiping and the completion follow in cancelled(), called
// from the end handler in presentOver(), so a closed window takes the same path.
void AddAccountSheet::cancel() {
    control_.cancel();
}

void AddAccountSheet::cancelled() {
    wipeSecrets();
    completeUnsuccessfully();
}

void AddAccountSheet::setFullName(std::string name) {
    // Unchanged text written back by the field must not take the error line away.
    if (name == fullName.peek())
        return;
    clearError();
    // The suggestion is written straight to accountName; going through setAccountName() would mark
    // it as typed by the person and stop it from following the full name.
    if (!accountNameEdited_)
        accountName.set(suggestedAccountName(name));
    fullName.set(std::move(name));
}

void AddAccountSheet::setAccountName(std::string name) {
    if (name == accountName.peek())
        return;
    clearError();
    // Emptying the field gives up the person's own name: the flag drops, and the next change to
    // the full name fills in a suggestion again.
    accountNameEdited_ = !name.empty();
    accountName.set(std::move(name));
}

void AddAccountSheet::clearError() {
    if (error.peek())
        error.set(std::nullopt);
}

// Tests for emptiness only; the name rules wait until create(). With both fields empty and the
// title "Create User", the result is: “Create User” needs a full name and an account name.
std::optional<std::string> AddAccountSheet::missingField(const std::string& confirmTitle) const {
    const bool noFullName = fullName.get().empty();
    const bool noAccountName = accountName.get().empty();
    if (!noFullName && !noAccountName)
        return std::nullopt;
    const char* missing = noFullName && noAccountName ? "a full name and an account name"
                          : noFullName                ? "a full name"
                                                      : "an account name";
    return "“" + confirmTitle + "” needs " + missing + ".";
}

// These fields write through the setters instead of clearingError(), because changing one name can
// change the other or stop it from following.
Element AddAccountSheet::nameFields() {
    return Group(
        {TextField(Verbatim("Full Name"), {[this] { return fullName.get(); },
                                           [this](std::string name) { setFullName(std::move(name)); }})
             .identifier("full-name"),
         TextField(Verbatim("Account Name"), {[this] { return accountName.get(); },
                                              [this](std::string name) { setAccountName(std::move(name)); }})
             .identifier("account-name")});
}

Element AddAccountSheet::errorLine() {
    const auto problem = error.get();
    // The line carries the identifier held in errorField, which ties it to the field concerned; an
    // empty identifier means the error belongs to no single field.
    return problem ? Verbatim(*problem)
                         .foregroundColor(Color::red)
                         .identifier("add-account-error")
                         .errorLine(errorField.get())
                         .id("add-account-error")
                   : Element();
}

Element AddAccountSheet::requiredLine(const std::string& confirmTitle) {
    const auto missing = missingField(confirmTitle);
    return missing ? Verbatim(*missing)
                         .foregroundColor(Color::secondary)
                         .identifier("add-account-required")
                         .id("add-account-required")
                   : Element();
}

std::vector<Element> AddAccountSheet::toolbar(const std::string& confirmTitle) {
    const auto missing = missingField(confirmTitle);
    // Besides missing names, prompting_ disables the button, which keeps it from starting a second
    // creation behind an administrator prompt.
    Element confirm = Button(Verbatim(confirmTitle), [this] { create(); })
                          .keyboardShortcut(KeyboardShortcut::defaultAction())
                          .disabled(missing.has_value() || prompting_.get());
    if (missing)
        confirm = confirm.help(*missing);
    return {ToolbarItem(ToolbarPlacement::cancellationAction,
                        Button(Verbatim("Cancel"), [this] { cancel(); })
                            .keyboardShortcut(KeyboardShortcut::cancelAction())),
            ToolbarItem(ToolbarPlacement::confirmationAction, std::move(confirm))};
}

std::optional<std::string> AddAccountSheet::nameProblem(const std::string& name) const {
    switch (AccountAdministration::checkNewAccountName(name)) {
    case AccountAdministration::NameCheck::valid:
        return std::nullopt;
    case AccountAdministration::NameCheck::taken:
        return takenNameProblem(name);
    case AccountAdministration::NameCheck::invalid:
        break;
    }
    return std::string("The account name may contain only lower-case letters, digits, “_”, “-” and “.”, must "
                       "begin with a letter or “_”, and may be at most 32 characters long.");
}

// The callback may run before this returns or only after a prompt has been answered, so callers
// must capture by value whatever local data it needs.
void AddAccountSheet::withAdministrator(Create create) {
    const auto machine = AccountAdministration::machine();
    if (!machine) {
        error.set(std::string("The account could not be created."));
        return;
    }
    // Turns a failed authorization into a null pointer, so the caller can go on to the prompt
    // without showing an error.
    auto authorize = [machine](const std::string& name, const Secret& password) {
        auto authorization = DirectoryAdministration(machine).authorize(name, password);
        return authorization ? *authorization : nullptr;
    };
    // Complete credentials from the options come first. If they are refused, the prompt follows
    // directly: an authorization already held is looked for only when the options lack the name or
    // the password.
    if (unlockUserName_ && unlockPassword_) {
        if (const auto authorization = authorize(*unlockUserName_, *unlockPassword_)) {
            create(*authorization);
            return;
        }
    } else if (const auto held = heldAdministrator(machine)) {
        create(*held);
        return;
    }
    promptForAdministrator({this, &error, &prompting_, &control_, alive_}, machine, std::move(create));
}

void AddAccountSheet::reportProgressZero() {
    if (progress_)
        progress_(0.0);
}

void AddAccountSheet::finish() {
    // The wipe comes first because confirm() ends the presentation, and with it may go the last
    // reference to the sheet. Nothing should touch members after it.
    wipeSecrets();
    control_.confirm();
}

// The add-user sheet.

AddUserSheet::AddUserSheet(AddUserOptions options, AccountCreationProgress progress,
                           UserCreationCompletion completion)
    : AddAccountSheet(std::move(options.unlockUserName), std::move(options.unlockPassword),
                      std::move(progress)),
      warnAboutAutoLogin_(options.warnAboutAutoLogin), completion_(std::move(completion)) {}

// The base destructor could not do this: by then the password fields are gone and the call would
// no longer reach this class's override.
AddUserSheet::~AddUserSheet() {
    wipeSecrets();
}

SheetControl AddUserSheet::present(const std::shared_ptr<Window>& over, AddUserOptions options,
                                   AccountCreationProgress progress, UserCreationCompletion completion,
                                   Work onEnd) {
    return presentOver(
        over, std::make_shared<AddUserSheet>(std::move(options), std::move(progress), std::move(completion)),
        std::move(onEnd));
}

Element AddUserSheet::body() {
    std::vector<Element> rows;
    if (warnAboutAutoLogin_)
        rows.push_back(Verbatim("Automatic login is turned on: this computer starts up without asking for a "
                                "password.")
                           .foregroundColor(Color::orange)
                           .identifier("auto-login-warning"));
    rows.push_back(nameFields());
    rows.push_back(SecureField(Verbatim("Password"), clearingError(password)).identifier("password"));
    rows.push_back(SecureField(Verbatim("Verify"), clearingError(verify)).identifier("verify"));
    rows.push_back(
        Toggle(Verbatim("Allow this user to administer this computer"), clearingError(administrator)));
    rows.push_back(errorLine());
    rows.push_back(requiredLine("Create User"));
    return Form({Section(std::move(rows), Verbatim("New User"))})
        .formStyleGrouped()
        .identifier("add-user-sheet")
        .toolbar(toolbar("Create User"));
}

void AddUserSheet::create() {
    const std::string name = accountName.peek();
    // Reset before the checks, because later failures set only the error and must not be tied to
    // the field that an earlier attempt blamed.
    errorField.set(std::string());
    if (auto problem = nameProblem(name)) {
        errorField.set(std::string("account-name"));
        error.set(problem);
        return;
    }
    if (auto problem = passwordProblem()) {
        // Mirrors the order of the tests in passwordProblem(): an empty password is reported
        // first, so otherwise the verification is at fault.
        errorField.set(std::string(password.peek().empty() ? "password" : "verify"));
        error.set(problem);
        return;
    }
    // The name is captured by value, so the name checked again and created is the one that passed
    // above.
    withAdministrator([this, name](const Authorization& authorization) {
        const auto machine = AccountAdministration::machine();
        // Checked again: the name may have been taken while the prompt was up.
        if (auto problem = nameProblem(name); problem || !machine) {
            error.set(problem.value_or("The account could not be created."));
            return;
        }
        // Reported only after the last check, so a name taken in the meantime causes no progress
        // report.
        reportProgressZero();
        NewUser user;
        user.name = name;
        user.fullName = fullName.peek();
        user.password = Secret(password.peek());
        user.administrator = administrator.peek();
        const auto created = DirectoryAdministration(machine).createUser(authorization, user);
        if (!created) {
            error.set(creationProblem(created.error(), "The name or user ID is already in use.",
                                      "The account could not be created."));
            // The sheet stays open after this, so another attempt or a cancel calls the completion
            // again.
            completion_(false, nullptr);
            return;
        }
        // The completion runs before finish(), so the owner has the new record before the sheet
        // ends.
        completion_(true, UserRecord::make(machine, *created));
        finish();
    });
}

std::optional<std::string> AddUserSheet::passwordProblem() const {
    // Tested first because two empty fields would otherwise pass as a match.
    if (password.peek().empty())
        return std::string("Enter a password: a new user cannot have an empty password.");
    if (password.peek() != verify.peek())
        return std::string("The password and its verification do not match.");
    return std::nullopt;
}

void AddUserSheet::completeUnsuccessfully() {
    if (completion_)
        completion_(false, nullptr);
}

// Reached from finish(), cancelled() and the destructor, so it must bear being run repeatedly; on
// empty strings it changes nothing.
void AddUserSheet::wipeSecrets() {
    overwrite(password);
    overwrite(verify);
}

// The add-group sheet.

AddGroupSheet::AddGroupSheet(AccountCreationProgress progress, GroupCreationCompletion completion)
    : AddAccountSheet(std::nullopt, std::nullopt, std::move(progress)), completion_(std::move(completion)) {}

SheetControl AddGroupSheet::present(const std::shared_ptr<Window>& over, AccountCreationProgress progress,
                                    GroupCreationCompletion completion, Work onEnd) {
    return presentOver(over, std::make_shared<AddGroupSheet>(std::move(progress), std::move(completion)),
                       std::move(onEnd));
}

Element AddGroupSheet::body() {
    return Form({Section({nameFields(), errorLine(), requiredLine("Create Group")}, Verbatim("New Group"))})
        .formStyleGrouped()
        .identifier("add-group-sheet")
        .toolbar(toolbar("Create Group"));
}

// The same steps as for a user, without a password. The constructor passes no credentials, so
// withAdministrator() uses a held authorization or prompts.
void AddGroupSheet::create() {
    const std::string name = accountName.peek();
    errorField.set(std::string());
    if (auto problem = nameProblem(name)) {
        errorField.set(std::string("account-name"));
        error.set(problem);
        return;
    }
    withAdministrator([this, name](const Authorization& authorization) {
        const auto machine = AccountAdministration::machine();
        if (auto problem = nameProblem(name); problem || !machine) {
            error.set(problem.value_or("The group could not be created."));
            return;
        }
        reportProgressZero();
        NewGroup group;
        group.name = name;
        // The shared full-name field serves as the group's real name.
        group.realName = fullName.peek();
        const auto created = DirectoryAdministration(machine).createGroup(authorization, group);
        if (!created) {
            error.set(creationProblem(created.error(), "The name or group ID is already in use.",
                                      "The group could not be created."));
            completion_(false, nullptr);
            return;
        }
        completion_(true, GroupRecord::make(machine, *created));
        finish();
    });
}

void AddGroupSheet::completeUnsuccessfully() {
    if (completion_)
        completion_(false, nullptr);
}

// Attached to a view.

Element addUserSheet(Element content, Binding<bool> isPresented, Work onDismiss, AddUserOptions options,
                     AccountCreationProgress progress, UserCreationCompletion completion) {
    return attachSheet(std::move(content), "add-user-sheet", std::move(isPresented), std::move(onDismiss),
                       [options = std::move(options), progress = std::move(progress),
                        completion = std::move(completion)](const std::shared_ptr<Window>& over, Work ended) {
                           // The captures are const inside this lambda and are therefore copied,
                           // which leaves them intact should the sheet be presented again.
                           return AddUserSheet::present(over, options, progress, completion,
                                                        std::move(ended));
                       });
}

Element addGroupSheet(Element content, Binding<bool> isPresented, Work onDismiss,
                      AccountCreationProgress progress, GroupCreationCompletion completion) {
    return attachSheet(std::move(content), "add-group-sheet", std::move(isPresented), std::move(onDismiss),
                       [progress = std::move(progress),
                        completion = std::move(completion)](const std::shared_ptr<Window>& over, Work ended) {
                           return AddGroupSheet::present(over, progress, completion, std::move(ended));
                       });
}

} // namespace pane
