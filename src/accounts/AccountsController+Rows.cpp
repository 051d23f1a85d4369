// What an account row shows: its display name, its subtitle and its picture.

#include "accounts/AccountsController.h"
#include "core/SharedPointsManager.h"
#include "foundation/Localized.h"
#include "platform/SystemImages.h"
#include "platform/SystemServices.h"

namespace pane {

namespace {
// Turns an account into the three things its row shows, working from the account's kind first and
// its directory record second. User and group records are borrowed through recordAs, and a missing
// record falls back to a plain value instead of failing. displayName builds on plainDisplayName
// and adds the account's unix name when the plain one is already among the known names. details
// assembles its subtitle part by part, taking some texts through rowText, which can reuse them
// while loadTexts_ is set. loadPicture tries the record's own image before the default pictures,
// which are made at first use and then kept in the controller.
constexpr const char* guestUserName = "Guest User";
constexpr const char* guestUserNameComment = "Guest user's name.";
constexpr const char* extendedNameFormat = "%@ (%@)";
constexpr const char* extendedNameComment =
    "Extended name format. 1st param is localized account name. 2nd param is account bsd name, which should "
    "not be localized.";
constexpr const char* groupIconType = "com.velmora.graphic-icon.users.group";

// Fills the two text parameters of a format: "%@" in turn, or "%1$@" and "%2$@"
// where a translation reorders them. A parameter's own text is never scanned.
std::string formatTwo(std::string_view format, std::string_view first, std::string_view second) {
    // With "Anna Lee" and "anna", "%@ (%@)" gives "Anna Lee (anna)" and "%2$@: %1$@" gives "anna:
    // Anna Lee". Numbered parameters do not advance the counter that "%@" uses.
    std::string out;
    int next = 0;
    for (std::size_t i = 0; i < format.size();) {
        // compare clips the length at the end of the format, so a lone "%" in last place matches
        // nothing and is copied as it stands.
        if (format.compare(i, 2, "%@") == 0) {
            out += next++ == 0 ? first : second;
            i += 2;
        } else if (format.compare(i, 4, "%1$@") == 0 || format.compare(i, 4, "%2$@") == 0) {
            out += format[i + 1] == '1' ? first : second;
            i += 4;
        } else {
            out += format[i++];
        }
    }
    return out;
}

// The account's record as the given kind of record, or none. Records of a type
// are of its one final class, so the type decides without a dynamic cast, and
// the model holds the record, so no reference is taken.
template <typename Record> const Record* recordAs(const Account& account, DirectoryRecord::Type type) {
    // The result is borrowed from the account and must not outlive the record it holds. An account
    // without a record and one with a record of another type both give null, so callers need one
    // test.
    const auto* held = account.recordPointer();
    return held && held->type() == type ? static_cast<const Record*>(held) : nullptr;
}
const UserRecord* userRecordOf(const Account& account) {
    return recordAs<UserRecord>(account, DirectoryRecord::Type::user);
}

// Appends a part of a subtitle, with the separator after an earlier part.
void appendPart(std::string& text, const char* key, const char* comment) {
    if (!text.empty())
        text += localized(", ", "Separator text between two account types.");
    text += localized(key, comment);
}
} // namespace

// Two accounts with the same full name would look alike in the list, so a name found in the known
// set gets the unix name added. Users and groups are checked against separate sets: a group called
// "Design" is not extended because a user has that name. The sets are only read here.
std::string AccountsController::displayName(const Account& account) {
    auto name = plainDisplayName(account);
    const auto kind = account.kind();
    if (kind == Account::Kind::invalid || kind == Account::Kind::guest)
        return name;
    const auto& known = kind == Account::Kind::group ? knownGroupNames : knownUserNames;
    if (known.contains(name))
        return extendedDisplayName(account, name);
    return name;
}

// The name as if nobody showed it yet.
std::string AccountsController::plainDisplayName(const Account& account) {
    // Each kind has its own source, and a missing record is not an error: a user then has an empty
    // name, while a group falls back to its unix name, as it also does when its record has no real
    // name.
    switch (account.kind()) {
    case Account::Kind::invalid:
        return {};
    case Account::Kind::guest:
        return localized(guestUserName, guestUserNameComment);
    case Account::Kind::standard:
    case Account::Kind::admin: {
        const auto* record = userRecordOf(account);
        return record ? record->fullName() : std::string();
    }
    case Account::Kind::group: {
        const auto* record = recordAs<GroupRecord>(account, DirectoryRecord::Type::group);
        auto realName = record ? record->realName() : std::nullopt;
        return realName ? *realName : account.unixName();
    }
    }
    return {};
}

std::string AccountsController::extendedDisplayName(const Account& account, const std::string& name) {
    return formatTwo(localized(extendedNameFormat, extendedNameComment), name, account.unixName());
}

std::string AccountsController::details(const Account& account) {
    // Tested before the kind, so an account being deleted shows this text whatever else is true of
    // it.
    if (account.pendingDeletion.peek())
        return localized("Deleting Account…", "List row subtitle.");
    switch (account.kind()) {
    case Account::Kind::guest: {
        const bool sharing = SharedPointsManager::sharedManager().isKWRGuestAccessEnabled();
        // The guest needs a record for login to count; without one the login setting is not even
        // asked for. Sharing is independent of the record, so a guest without a record can still
        // read "Sharing only".
        const bool login = account.record() && guest_configuration::guestLoginEnabled();
        if (login && sharing)
            return localized("Login, Sharing",
                             "Type description for guest user with login and sharing enabled.");
        if (login)
            return localized("Login only", "Type description for guest user with only login enabled.");
        if (sharing)
            return localized("Sharing only", "Type description for guest user with only sharing enabled.");
        return localized("Off", "Type description for guest user that is turned off.");
    }
    case Account::Kind::invalid:
    case Account::Kind::group:
        return {};
    case Account::Kind::standard:
    case Account::Kind::admin:
        break;
    }
    // A null record leaves the flags empty, which skips each part below: an administrator then
    // keeps just the admin text and a standard user reads "Standard".
    const auto* record = userRecordOf(account);
    // Read together: one look at the entry for all of them.
    const auto flags = record ? std::optional(record->flags()) : std::nullopt;
    std::string text;
    // The admin text takes precedence over the guest flag, so the two never appear together. The
    // parts that follow are appended in a fixed order; untranslated, an administrator with a
    // network account and a mobile home reads "Admin, others, Network, Mobile".
    if (account.kind() == Account::Kind::admin) {
        const auto* current = me.peek().get();
        text =
            current && sameAccount(current, &account)
                ? rowText("Admin, this", "Type description for admin users, referring to the current user.")
                : rowText(
                      "Admin, others",
                      "Type description for admin users, referring to a user other than the current user.");
    } else if (flags && flags->guest) {
        text = localized("Guest", "Type description for the guest user.");
    }
    if (flags && !flags->local)
        appendPart(text, "Network", "Type description for network users.");
    if (flags && flags->mobileHome)
        appendPart(text, "Mobile", "Type description for mobile users.");
    if (flags && flags->identity) {
        appendPart(text, "Sharing Only", "Type description for sharing-only users.");
        return text;
    }
    // "Standard" stands for the lack of any other part, so a standard user on the network reads
    // "Network" and not "Standard, Network".
    if (text.empty())
        return rowText("Standard", "Type description for standard users.");
    return text;
}

// While loadTexts_ is set, a key is localized once and later rows copy the stored text. The
// comment is not part of the lookup, so a key must mean the same thing wherever it is passed in.
std::string AccountsController::rowText(const char* key, const char* comment) {
    if (!loadTexts_)
        return localized(key, comment);
    // try_emplace leaves an existing entry alone and otherwise adds an empty one, which is filled
    // just below; one lookup serves both cases.
    const auto [entry, added] = loadTexts_->try_emplace(key);
    if (added)
        entry->second = localized(key, comment);
    return entry->second;
}

PlatformImageRef AccountsController::loadPicture(const Account& account) {
    switch (account.kind()) {
    case Account::Kind::guest:
        return defaultGuestPicture();
    case Account::Kind::group:
        return defaultGroupPicture();
    case Account::Kind::invalid:
        return nullptr;
    case Account::Kind::standard:
    case Account::Kind::admin:
        break;
    }
    const auto* record = userRecordOf(account);
    if (!record)
        return defaultUserPicture();
    PlatformImageRef source;
    // Picture data in the record comes first. Data that cannot be made into an image leaves the
    // source null, so the path below is still tried before the generic picture.
    if (const auto data = record->picture())
        source = system_images::imageFromData(*data);
    if (!source) {
        if (const auto path = record->picturePath())
            source = system_images::imageFromFile(*path);
    }
    if (!source)
        return defaultUserPicture();
    // Drawn at whatever size the row asks for: the source is not scaled here.
    return PlatformImage::drawing(std::move(source), {32, 32});
}

// Looked up at the first call and shared by the rows after that. The test asks whether a result is
// stored, not whether the image is good.
PlatformImageRef AccountsController::defaultUserPicture() {
    if (!defaultUserPicture_)
        defaultUserPicture_ = system_images::genericUserImage(system_images::genericUserAvatarType);
    return *defaultUserPicture_;
}

PlatformImageRef AccountsController::defaultGuestPicture() {
    if (!defaultGuestPicture_)
        defaultGuestPicture_ = system_images::symbol("person-circle-filled", "secondaryLabelColor", {64, 64});
    return *defaultGuestPicture_;
}

PlatformImageRef AccountsController::defaultGroupPicture() {
    if (!defaultGroupPicture_) {
        // Without a main screen scale the icon is requested at 2.0. The scale is read once, when
        // the picture is first made, and the stored picture is not remade if the scale changes
        // later.
        const double scale = system_images::mainScreenBackingScale().value_or(2.0);
        auto bitmap = system_images::iconForType(groupIconType, {64, 64}, scale);
        defaultGroupPicture_ = PlatformImage::drawing(std::move(bitmap), {64, 64});
    }
    return *defaultGroupPicture_;
}

} // namespace pane
