#pragma once
// The single sign-on manager's four integer code sets, as tables of what the
// pane shows for each code: text (a catalogue key) with its translator's
// comment, badge colour, and for authentication methods whether the password
// is synced. A code outside its table has no row: the caller shows "Unknown".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/Node.h"

namespace pane {

enum class SSOAuthenticationMethod : std::int64_t { none = 0, password = 1, sealcoreKey = 2, smartCard = 3 };
enum class SSORegistrationStatus : std::int64_t {
    notRegistered = 0,
    inProgress = 1,
    registered = 2,
    failed = 3
};
// `register` is a keyword of the language: its case is `registerAction`.
enum class SSOActionButtonAction : std::int64_t {
    none = 0,
    registerAction = 1,
    repair = 2,
    authenticate = 3
};
enum class SSOTokenStatus : std::int64_t { none = 0, present = 1, expired = 2 };

struct SSOCodeRow {
    std::int64_t code;
    std::string_view caseName;
    std::string_view text; // empty: no text, nothing to look up
    std::string_view comment;
    ui::Color color = ui::Color::quaternaryLabel;
    bool passwordSynced = false; // authentication methods only
    bool forDevice = true;       // action titles: the device column has the code
};

struct SSOCodeTable {
    std::string_view name;
    std::span<const SSOCodeRow> rows;
};

namespace sso_codes {

extern const SSOCodeTable authenticationMethods;
extern const SSOCodeTable registrationStatuses;
extern const SSOCodeTable actionButtonActions;
extern const SSOCodeTable tokenStatuses;

// The row of a code; none outside the table, and for the device none where its
// column has no entry.
const SSOCodeRow* find(const SSOCodeTable& table, std::int64_t code, bool forDevice = false);

// Texts localized once per process, on first use (main queue only).
const std::string& text(const SSOCodeRow& row);
const std::string& unknownText();
const std::string& notConfiguredText();
const std::string& genericPasswordNote();
// The note naming the account: looked up at each call, the name as its argument.
std::string passwordNote(std::string_view accountName);

} // namespace sso_codes
} // namespace pane
