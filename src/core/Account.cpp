/*
 * Gives the account models their identity, order and kind. Equality and hashing both rest on the
 * directory record as the subclass sees it: User and Group override record() and recordPointer()
 * to hide a backing of the wrong type. Sorting goes by names instead, so two accounts can tie in
 * order and still be unequal. Constructors set the kind from the record, and asUser and asGroup
 * later check both kind and class before casting.
 */
#include "core/Account.h"

#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include <fmt/format.h>

namespace pane {

bool sameAccount(const Account* a, const Account* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const auto* left = a->recordPointer();
    const auto* right = b->recordPointer();
    // Two models without a record count as equal, so two User objects made with no backing are the
    // same account; one with a record and one without are not.
    if (!left || !right)
        return !left && !right;
    return left->isEqual(*right);
}

Account::Account(DirectoryRecordRef backing) : backing_(std::move(backing)) {
    // Without a backing the id stays absent and the short name empty.
    if (!backing_)
        return;
    // No observer can be registered on a model still under construction, so there is nobody to
    // tell.
    id.setSilently(backing_->generatedUID());
    unixName_ = backing_->name().value_or(std::string());
}

void Account::setPlatformImage(PlatformImageRef image) {
    platformImage_ = std::move(image);
    // picture is derived from the image, so it has to be cleared along with it or views would go
    // on showing the old one.
    if (!platformImage_) {
        picture = std::nullopt;
        return;
    }
    picture = ViewImage(platformImage_).resizable(EdgeInsets{}, ViewImage::ResizingMode::stretch);
}

// Must agree with sameAccount: equal accounts need equal hashes. All models without a record share
// one value, just as they compare equal, and the others depend on their record's hash alone, not
// on names that may change.
std::size_t Account::hashValue() const {
    const auto held = record();
    if (!held)
        return std::hash<int>{}(0);
    std::size_t seed = std::hash<int>{}(1);
    seed ^= held->hash() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

ComparisonResult Account::compare(const Account& other) const {
    const auto byName = localizedStandardCompare(displayName.get(), other.displayName.get());
    if (byName != ComparisonResult::orderedSame)
        return byName;
    // Settles ties only: two accounts both displayed as "Ann" with short names "ann1" and "ann2"
    // sort in that order. If the short names tie as well, <= and >= both hold although == may be
    // false.
    return localizedStandardCompare(unixName_, other.unixName_);
}

std::string Account::description() const {
    return fmt::format("<{}({}):{}({})>", className(), fmt::ptr(this), displayName.peek(), toString(kind_));
}

std::string_view toString(Account::Kind kind) {
    switch (kind) {
    case Account::Kind::invalid:
        return "invalid";
    case Account::Kind::standard:
        return "standard";
    case Account::Kind::admin:
        return "admin";
    case Account::Kind::guest:
        return "guest";
    case Account::Kind::group:
        return "group";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "invalid";
}

std::ostream& operator<<(std::ostream& out, Account::Kind kind) {
    return out << toString(kind);
}

// The pointer is copied to the base, not moved, because the body still reads the flags from it.
// Guest is tested before administrator, so a record with both flags becomes a guest.
User::User(UserRecordRef backing) : Account(backing) {
    const auto flags = backing ? backing->flags() : UserRecord::Flags{};
    if (!backing || flags.guest)
        setKind(Kind::guest);
    else if (flags.administrator)
        setKind(Kind::admin);
    else
        setKind(Kind::standard);
}

UserRecordRef User::userRecord() const {
    const auto& held = backing();
    // The static cast below does no checking of its own; this type test is what makes it valid.
    if (!held || held->type() != DirectoryRecord::Type::user)
        return nullptr;
    return std::static_pointer_cast<const UserRecord>(held);
}

// Has to apply the same test as userRecord(), because hashValue goes through record() and
// sameAccount through this pointer.
const DirectoryRecord* User::recordPointer() const {
    const auto* held = backing().get();
    return held && held->type() == DirectoryRecord::Type::user ? held : nullptr;
}

namespace {
// Runs while the base's argument is evaluated, so a missing record throws before any part of the
// Group is built.
GroupRecordRef requireRecord(GroupRecordRef record) {
    if (!record)
        throw std::invalid_argument("a group needs its group record");
    return record;
}
} // namespace

Group::Group(GroupRecordRef backing) : Account(requireRecord(std::move(backing))) {
    setKind(Kind::group);
    // A group starts enabled, while a User keeps the field's default of false until someone sets
    // it.
    enabled = true;
}

GroupRecordRef Group::groupRecord() const {
    const auto& held = backing();
    if (!held || held->type() != DirectoryRecord::Type::group)
        return nullptr;
    return std::static_pointer_cast<const GroupRecord>(held);
}

// Mirrors groupRecord() without touching the reference count; the pointer is good only while the
// model keeps its backing.
const DirectoryRecord* Group::recordPointer() const {
    const auto* held = backing().get();
    return held && held->type() == DirectoryRecord::Type::group ? held : nullptr;
}

namespace {
// The model classes are final: a cast can only find the exact type, which is
// cheaper to compare than to search for.
template <typename T> std::shared_ptr<T> exactly(const AccountRef& account) {
    static_assert(std::is_final_v<T>);
    const Account& model = *account;
    return typeid(model) == typeid(T) ? std::static_pointer_cast<T>(account) : nullptr;
}
} // namespace

std::shared_ptr<User> asUser(const AccountRef& account) {
    if (!account)
        return nullptr;
    // Kind can be changed through setKind, so it doesn't prove the class: a Group whose kind was
    // set to admin passes this switch but is turned away by exactly.
    switch (account->kind()) {
    case Account::Kind::standard:
    case Account::Kind::admin:
    case Account::Kind::guest:
        return exactly<User>(account);
    default:
        return nullptr;
    }
}

std::shared_ptr<Group> asGroup(const AccountRef& account) {
    // The cheap kind test comes first and spares most non-groups the type comparison; the null
    // test must precede it.
    if (!account || account->kind() != Account::Kind::group)
        return nullptr;
    return exactly<Group>(account);
}

} // namespace pane
