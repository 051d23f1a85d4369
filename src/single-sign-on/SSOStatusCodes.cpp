/*
 * Keeps the rows of the four code sets and turns a row into localized text. A caller first asks
 * find() for the row of a code, gets null where nothing fits, and then passes the row to text().
 * That text and the fixed ones come from the cache in once(), while passwordNote() builds a new
 * string each time. The rows live in constant arrays, so a row pointer stays valid for the whole
 * process.
 */
#include "single-sign-on/SSOStatusCodes.h"

#include <array>
#include <map>

#include "foundation/Localized.h"

namespace pane::sso_codes {

namespace {
using ui::Color;

constexpr std::string_view statusComment = "Label for SSO status.";
constexpr std::string_view titleComment = "Button title, SSO.";
constexpr std::string_view tokenComment = "Label for SSO token status.";

constexpr std::array authenticationMethodRows{
    SSOCodeRow{0, "none", "None", "Label for SSO without a login method."},
    SSOCodeRow{1, "password", "Password", "Label for SSO with password login.", Color::quaternaryLabel, true},
    SSOCodeRow{2, "sealcoreKey", "Sealcore key", "Label for SSO with sealcore key login."},
    SSOCodeRow{3, "smartCard", "SmartCard", "Label for SSO with SmartCard login."},
};
constexpr std::array registrationStatusRows{
    SSOCodeRow{0, "notRegistered", "Not registered", statusComment, Color::quaternaryLabel},
    SSOCodeRow{1, "inProgress", "Registration in progress", statusComment, Color::yellow},
    SSOCodeRow{2, "registered", "Registered", statusComment, Color::green},
    SSOCodeRow{3, "failed", "Registration failed", statusComment, Color::red},
};
// The empty title of code 0 reaches once() as an empty key and comes back as an empty string. Code
// 3 is found for a user, but find() with forDevice returns null for it.
constexpr std::array actionButtonActionRows{
    SSOCodeRow{0, "none", "", titleComment},
    SSOCodeRow{1, "register", "Register", titleComment},
    SSOCodeRow{2, "repair", "Repair", titleComment},
    // The device has no authenticate action.
    SSOCodeRow{3, "authenticate", "Authenticate", titleComment, Color::quaternaryLabel, false, false},
};
constexpr std::array tokenStatusRows{
    SSOCodeRow{0, "none", "No SSO tokens", tokenComment, Color::quaternaryLabel},
    SSOCodeRow{1, "present", "SSO tokens present", tokenComment, Color::green},
    SSOCodeRow{2, "expired", "SSO tokens expired", tokenComment, Color::red},
};

// Cached by key alone, so if two rows shared a key, the comment of the first lookup would be the
// one used. Map nodes do not move, so returned references stay valid as more texts are added.
const std::string& once(std::string_view key, std::string_view comment) {
    static std::map<std::string, std::string, std::less<>> texts;
    auto found = texts.find(key);
    if (found == texts.end())
        found = texts.emplace(std::string(key), key.empty() ? std::string() : localized(key, comment)).first;
    return found->second;
}
} // namespace

const SSOCodeTable authenticationMethods{"SSOAuthenticationMethod", authenticationMethodRows};
const SSOCodeTable registrationStatuses{"SSORegistrationStatus", registrationStatusRows};
const SSOCodeTable actionButtonActions{"SSOActionButtonAction", actionButtonActionRows};
const SSOCodeTable tokenStatuses{"SSOTokenStatus", tokenStatusRows};

const SSOCodeRow* find(const SSOCodeTable& table, std::int64_t code, bool forDevice) {
    for (const auto& row : table.rows) {
        if (row.code == code)
            return forDevice && !row.forDevice ? nullptr : &row;
    }
    return nullptr;
}

const std::string& text(const SSOCodeRow& row) {
    return once(row.text, row.comment);
}

const std::string& unknownText() {
    return once("Unknown", "Label text for unknown status.");
}

const std::string& notConfiguredText() {
    return once("Not configured", "Placeholder for names when SSO is not configured.");
}

const std::string& genericPasswordNote() {
    return once("Your computer password is synced with your single sign-on password.",
                "Subtitle of list row.");
}

// Goes round once(): its cache knows only the key, so a second account would get the first one's
// name.
std::string passwordNote(std::string_view accountName) {
    return localizedFormat("Your computer password is synced with your %@ password.", "Subtitle of list row.",
                           accountName);
}

} // namespace pane::sso_codes
