#pragma once
// The account models: every user and group the pane shows wraps a directory
// record in an observable `User` or `Group`. Models are shared (the lists, the
// cache and a group's members hold the same objects), made and changed on the
// main queue only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ViewImage.h"
#include "foundation/Collation.h"
#include "foundation/Observation.h"
#include "platform/AccountRecords.h"
#include "platform/PlatformImage.h"

namespace pane {

class Account;
class User;
class Group;

using AccountRef = std::shared_ptr<Account>;

// Account equality of two references that may be absent: two absent ones are the
// same, an absent and a present one are not, otherwise their records decide.
bool sameAccount(const Account* a, const Account* b);
inline bool sameAccount(const std::shared_ptr<const Account>& a, const std::shared_ptr<const Account>& b) {
    return sameAccount(a.get(), b.get());
}

// Observed-field comparisons: a reference by its account, a list element by element.
struct AccountRefEqual {
    template <typename T> bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const {
        return sameAccount(a.get(), b.get());
    }
};
struct AccountListEqual {
    template <typename T>
    bool operator()(const std::vector<std::shared_ptr<T>>& a,
                    const std::vector<std::shared_ptr<T>>& b) const {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameAccount(a[i].get(), b[i].get()))
                return false;
        }
        return true;
    }
};

class Account : public std::enable_shared_from_this<Account> {
public:
    enum class Kind : std::uint8_t { invalid, standard, admin, guest, group };

    virtual ~Account() = default;
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

private:
    // First, beside the object's header: the passes over whole lists read these
    // (and the display name), and a model spans several cache lines.
    Kind kind_ = Kind::invalid;
    DirectoryRecordRef backing_;
    std::string unixName_;
    // Declared before the fields: the observed fields below report to it.
    ObservationRegistrar registrar_;

public:
    // Observed fields: a write of an equal value tells nobody.
    Observed<std::string> displayName{std::string(), &registrar_};
    Observed<std::optional<std::string>> id{std::nullopt, &registrar_}; // the record's GUID
    Observed<bool> enabled{false, &registrar_};

    Kind kind() const { return kind_; }
    void setKind(Kind kind) { kind_ = kind; }
    // A standard or administrator user; the guest and groups are not.
    static constexpr bool isUserKind(Kind kind) { return kind == Kind::standard || kind == Kind::admin; }

    // The record as the subclass sees it (a user record for a `User`, a group
    // record for a `Group`, otherwise none).
    virtual DirectoryRecordRef record() const { return backing_; }
    // The same record without taking a reference (comparisons on hot paths).
    virtual const DirectoryRecord* recordPointer() const { return backing_.get(); }

    const DirectoryRecordRef& backing() const { return backing_; }
    void setBacking(DirectoryRecordRef backing) { backing_ = std::move(backing); }
    const std::string& unixName() const { return unixName_; }
    void setUnixName(std::string name) { unixName_ = std::move(name); }

    const PlatformImageRef& platformImage() const { return platformImage_; }
    // Also renews `picture`: none for none, else a resizable view image of it.
    void setPlatformImage(PlatformImageRef image);

    Observed<std::optional<ViewImage>> picture{std::nullopt, &registrar_};
    Observed<std::string> details{std::string(), &registrar_};
    Observed<bool> loggedIn{false, &registrar_};
    Observed<bool> pendingDeletion{false, &registrar_};
    Observed<bool> hasVelmoraID{false, &registrar_};
    Observed<bool> allowPasswordResetByVelmoraID{false, &registrar_};

    // Told of every change of any observed field of this model.
    ObservationRegistrar& registrar() { return registrar_; }

    // Equal by record; see sameAccount.
    friend bool operator==(const Account& a, const Account& b) { return sameAccount(&a, &b); }
    std::size_t hashValue() const;

    // By display name, then by short name, with the localized standard comparison.
    ComparisonResult compare(const Account& other) const;
    friend bool operator<(const Account& a, const Account& b) {
        return a.compare(b) == ComparisonResult::orderedAscending;
    }
    friend bool operator>(const Account& a, const Account& b) {
        return a.compare(b) == ComparisonResult::orderedDescending;
    }
    friend bool operator<=(const Account& a, const Account& b) { return !(a > b); }
    friend bool operator>=(const Account& a, const Account& b) { return !(a < b); }

    // "<User(0x…):Display Name(admin)>", for log messages.
    std::string description() const;

protected:
    explicit Account(DirectoryRecordRef backing);
    virtual std::string_view className() const { return "Account"; }

private:
    PlatformImageRef platformImage_;
};

std::string_view toString(Account::Kind kind);
std::ostream& operator<<(std::ostream& out, Account::Kind kind);

class User final : public Account {
public:
    // No record makes a guest.
    explicit User(UserRecordRef backing = nullptr);

    Observed<bool> ssoEnabled{false, &registrar()};
    Observed<bool> ssoPasswordSynced{false, &registrar()};

    DirectoryRecordRef record() const override { return userRecord(); }
    const DirectoryRecord* recordPointer() const override;
    // The backing when it is a user record, else none.
    UserRecordRef userRecord() const;

protected:
    std::string_view className() const override { return "User"; }
};

class Group final : public Account {
public:
    // A group always has its record; none is refused with std::invalid_argument.
    explicit Group(GroupRecordRef backing);

    Observed<std::vector<AccountRef>, AccountListEqual> userMembers{{}, &registrar()};
    Observed<std::vector<AccountRef>, AccountListEqual> groupMembers{{}, &registrar()};

    DirectoryRecordRef record() const override { return groupRecord(); }
    const DirectoryRecord* recordPointer() const override;
    GroupRecordRef groupRecord() const;

    // Empties both member lists, then fills them in the background from the
    // record, with the models the accounts cache holds. A later call supersedes
    // the lookups of an earlier one.
    void loadMembers();

protected:
    std::string_view className() const override { return "Group"; }

private:
    std::uint64_t membersGeneration_ = 0;
};

// Casts by kind: the model when its kind and type agree, else none.
std::shared_ptr<User> asUser(const AccountRef& account);
std::shared_ptr<Group> asGroup(const AccountRef& account);

} // namespace pane

template <> struct std::hash<pane::Account> {
    std::size_t operator()(const pane::Account& account) const { return account.hashValue(); }
};
