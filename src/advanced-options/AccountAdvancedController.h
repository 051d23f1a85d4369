#pragma once
// The edit model behind the advanced-options sheets of a user and of a group:
// the raw directory attributes of the one account being edited, loaded from
// its record, checked as they are typed and written back in a fixed order.
// One instance per process; main queue only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/ObservedWithAction.h"
#include "advanced-options/AdvancedRows.h"
#include "core/Account.h"
#include "foundation/Observation.h"
#include "foundation/SharedInstance.h"

namespace pane {

class GroupIdentityQuery;
struct IdentityQueryError;
class LinkedNamesIdentity;
class Authorization;

class AccountAdvancedController final : public SharedInstance<AccountAdvancedController> {
    ObservationRegistrar registrar_;

public:
    AccountAdvancedController(const AccountAdvancedController&) = delete;
    AccountAdvancedController& operator=(const AccountAdvancedController&) = delete;
    ~AccountAdvancedController();

    Observed<std::int64_t> uid{0, &registrar_};
    Observed<std::int64_t> gid{0, &registrar_};
    // The three names are checked after every assignment (setters below).
    ObservedWithAction<std::string> userName;
    ObservedWithAction<std::string> groupName;
    Observed<std::string> originalFullName{std::string(), &registrar_};
    ObservedWithAction<std::string> fullName;
    Observed<std::vector<Shell>> shells{{}, &registrar_};
    Observed<std::optional<Shell>> loginShell{std::nullopt, &registrar_};
    Observed<std::string> homeDirectory{std::string(), &registrar_};
    Observed<std::string> uuid{std::string(), &registrar_};
    Observed<bool> allowEditingUserName{true, &registrar_};
    Observed<bool> showAuthAuthority{false, &registrar_};
    Observed<std::string> authAuthority{std::string(), &registrar_};
    Observed<std::vector<VelmoraIDRef>, RowListEqual> velmoraIDs{{}, &registrar_};
    std::vector<VelmoraIDRef> cachedVelmoraIDs;
    Observed<std::vector<AliasRef>, RowListEqual> aliases{{}, &registrar_};
    std::vector<AliasRef> cachedAliases;
    Observed<bool> isEditingCurrentUser{false, &registrar_};
    Observed<bool> recordExists{true, &registrar_};
    bool requiresRestart = false;
    AccountRef account;
    std::map<std::int64_t, std::string> gidToName;
    std::map<std::string, std::int64_t> nameToGID;

    // The identifier the next alias added in the sheet receives: -1, -2, …
    static std::int64_t nextAliasID;

    // The system's valid login shells, read once.
    const std::vector<Shell>& defaultShells();
    // Selects the shell with that path, adding it to `shells` first when missing.
    void setLoginShell(const std::string& path);

    // Row operations; each tells the list's observers, changed or not.
    UUID addVelmoraID();
    void removeVelmoraIDs(const std::set<UUID>& ids);
    std::int64_t addAlias();
    void removeAliases(const std::set<std::int64_t>& ids);

    // Clears the edit fields before a load.
    void resetInfo();
    // Loading (AccountAdvancedController+Loading.cpp).
    void loadInfo(const AccountRef& account);
    // Saving (AccountAdvancedController+Saving.cpp).
    void preflight();
    void saveInfo();

    // The group query's events (the local group table).
    void groupQueryDidChange(int event, const std::optional<IdentityQueryError>& error);

    ObservationRegistrar& registrar() { return registrar_; }

private:
    friend SharedInstance<AccountAdvancedController>;
    AccountAdvancedController();

    void validateUserName(const std::string& oldValue);
    void validateGroupName(const std::string& oldValue);
    void validateFullName(const std::string& oldValue);
    void rebuildGroupMaps();

    void loadUser(const UserRecordRef& record);
    void loadGroup(const GroupRecordRef& record);
    void loadAliases(const UserRecord& record);
    static void loadVelmoraIDs(const std::shared_ptr<LinkedNamesIdentity>& identity, bool editingCurrentUser,
                               std::uint64_t load);
    void appendLoadedVelmoraID(const std::string& email, std::uint64_t load);

    void saveUser(const UserRecord& record);
    void saveGroup(const GroupRecord& record);
    std::optional<std::int64_t> resolveGroupName(const std::string& text) const;
    bool saveHomeDirectory(const UserRecord& record);
    bool saveUserName(const UserRecord& record);
    void saveVelmoraIDs(const UserRecord& record);
    void saveAliases(const UserRecord& record);
    void requestRestart();
    static void commitVelmoraIDChanges(const std::shared_ptr<LinkedNamesIdentity>& identity,
                                       const std::shared_ptr<Authorization>& authorization);

    // The value each name field held before the last assignment, and the
    // put-back in flight, so that a restored value is not checked again.
    std::string lastUserName_, lastGroupName_, lastFullName_;
    bool restoring_ = false;
    std::optional<std::vector<Shell>> defaultShells_;
    std::shared_ptr<GroupIdentityQuery> groupQuery_;
    // Grows with each load: linked names of an earlier load arrive too late.
    std::uint64_t loadGeneration_ = 0;
    // Set by a save whose writes the restart needs: the restart waits for the
    // linked-name commit, and is not requested when the move was refused.
    bool restartRefused_ = false;
};

} // namespace pane
