#pragma once
// The pane's central model: the lists of local users and groups the views show,
// the selection and every state the detail sheet and its flows bind to. One
// instance per process, made on first use; all of it lives on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "accounts/AccountOrder.h"
#include "accounts/EditedName.h"
#include "accounts/ObservedWithAction.h"
#include "accounts/ShownNames.h"
#include "core/Account.h"
#include "core/PendingTransactionModel.h"
#include "foundation/Observation.h"
#include "foundation/Scheduler.h"
#include "foundation/Secret.h"
#include "foundation/SharedInstance.h"
#include "network/MobileSettings.h"
#include "platform/AccountRecords.h"
#include "platform/AddUserOptions.h"
#include "platform/ManagedBy.h"
#include "platform/NotificationCenter.h"
#include "platform/PasswordSheetController.h"
#include "platform/PlatformImage.h"
#include "platform/PlatformWindow.h"
#include "platform/StyledText.h"

namespace pane {

class AccountsController : public std::enable_shared_from_this<AccountsController>,
                           public SharedInstance<AccountsController> {
public:
    // The one instance, and who is told of its changes.

    // shared(), hasShared(), resetSharedForTesting(); the first call makes it,
    // whose start() begins the first load.
    friend SharedInstance<AccountsController>;

    ~AccountsController();
    AccountsController(const AccountsController&) = delete;
    AccountsController& operator=(const AccountsController&) = delete;

    // Told of every change of any observed field.
    ObservationRegistrar& observationRegistrar() { return registrar_; }

    // Whether the login controller already existed when this one was made (the
    // host's first call must make this one first).
    const bool loginControllerExistedAtCreation;

public:
    // The lists: their first load, the insert order and single additions.

    Observed<std::shared_ptr<User>, AccountRefEqual> me{nullptr, registrar()};
    Observed<std::vector<std::shared_ptr<User>>, AccountListEqual> users{{}, registrar()};
    Observed<std::vector<std::shared_ptr<User>>, AccountListEqual> admins{{}, registrar()};
    Observed<std::shared_ptr<User>, AccountRefEqual> guest{nullptr, registrar()};
    Observed<std::vector<std::shared_ptr<Group>>, AccountListEqual> groups{{}, registrar()};
    Observed<std::vector<std::shared_ptr<User>>, AccountListEqual> autoLoginUsers{{}, registrar()};
    Observed<bool> showAutoLogin{true, registrar()};

    void loadAccounts();
    void reloadUsers(const std::vector<UserRecordRef>& records, const std::string& loginName);
    void reloadGroups(const std::vector<GroupRecordRef>& records);
    bool shouldShow(const UserRecord& user);
    bool shouldShow(const GroupRecord& group);
    std::shared_ptr<User> makeUser(const UserRecordRef& record);
    void insert(const std::shared_ptr<User>& user);
    void insert(const std::shared_ptr<Group>& group);
    void beginPopulatingAutoLoginUsers();
    void endPopulatingAutoLoginUsers();
    void appendAutoLoginUser(const std::shared_ptr<User>& user);
    void updateDuplicateUserNames();
    void updateDuplicateGroupNames();
    void addUser(std::int64_t uid);
    void addGroup(std::int64_t gid);

    // For tests: the loaded flags, the preferences read at creation and the order
    // knowledge of the user list.
    bool usersAreLoaded() const { return usersLoaded; }
    bool groupsAreLoaded() const { return groupsLoaded; }
    bool hidesAdminUsers() const { return hideAdminUsers; }
    bool showsAllGroups() const { return showAllGroups; }
    bool userOrderKnownForTesting() { return usersOrder_.knownInOrder(me.peek().get(), guest.peek().get()); }
    // For tests: every name change runs the pass over the whole list, as the first load does.
    void setRepeatedNamesByFullPassForTesting(bool full) { repeatedNamesByFullPass_ = full; }

public:
    // Rows: their texts and pictures.

    std::string displayName(const Account& account);
    std::string details(const Account& account);
    PlatformImageRef loadPicture(const Account& account);
    // Made on first read and kept; all rows that need one share it.
    PlatformImageRef defaultUserPicture();
    PlatformImageRef defaultGuestPicture();
    PlatformImageRef defaultGroupPicture();

public:
    // The selection and the detail sheet, and the deep links that open it.

    // A deep-link request waiting for the lists it needs.
    class RevealTask {
    public:
        enum class TaskType { showInfo, changePassword };
        RevealTask(TaskType taskType, std::optional<std::string> accountName,
                   std::optional<std::string> taskHint)
            : type(taskType), name(std::move(accountName)), hint(std::move(taskHint)) {}
        const TaskType type;
        const std::optional<std::string> name;
        const std::optional<std::string> hint;
    };
    using RevealTaskRef = std::shared_ptr<RevealTask>;

    // The detail sheet is open exactly while this is set.
    ObservedWithAction<AccountRef, AccountRefEqual> selectedAccount{nullptr, registrar(),
                                                                    [this] { updateSelectedAccountState(); }};
    Observed<std::optional<std::string>> userNameWarning{std::nullopt, registrar()};
    // Typing is checked against the text before it (an invalid full name beeps
    // and is put back); store() is for the controller's and the sheet's own texts.
    EditedName editedUserName{registrar(), [this](const std::string& before) {
                                  checkEditedName(editedUserName, userNameWarning, before);
                              }};
    Observed<std::optional<std::string>> groupNameWarning{std::nullopt, registrar()};
    EditedName editedGroupName{registrar(), [this](const std::string& before) {
                                   checkEditedName(editedGroupName, groupNameWarning, before);
                               }};
    Observed<bool> changePasswordEnabled{true, registrar()};
    Observed<ManagedBy> changePasswordManagedBy{ManagedBy::profile, registrar()};
    Observed<std::optional<StyledText>> changePasswordHelp{std::nullopt, registrar()};
    Observed<bool> changePasswordHidden{false, registrar()};
    Observed<bool> adminToggleEnabled{true, registrar()};
    Observed<std::string> adminToggleHelp{std::string(), registrar()};
    // Set by the user detail view: opens its password sheet.
    std::function<void()> showPasswordSheet;

    // Recomputes what the detail sheet binds to for the selection.
    void updateSelectedAccountState();
    // The password button of the user section that shows `user`.
    void updateChangePasswordState(const std::shared_ptr<User>& user);

    // The name edits of the detail sheet, checked when OK is pressed.
    struct InfoEditsCheck {
        bool hasEdits = false;
        bool isValid = false;
        bool needsAuthentication = false;
        friend bool operator==(const InfoEditsCheck&, const InfoEditsCheck&) = default;
    };
    InfoEditsCheck preflightInfoEdits();
    // Puts the selected account's current name back; take it before saving.
    std::function<void()> undoActionForInfoEdits();
    // Writes the edited name; false when nothing was written (the directory's
    // refusal is logged).
    bool saveInfoEdits();
    void openContactCard();
    // The help topic of the detail sheet for the account.
    std::string infoHelpAnchor(const AccountRef& account);

    // Deep links: taken now, followed once the lists they need are loaded.
    void revealElement(const std::string& key);
    void schedule(const RevealTaskRef& revealTask);
    void performPendingRevealTasks();
    std::vector<RevealTaskRef> pendingRevealTasksForTesting() const { return pendingRevealTasks.peek(); }
    // Following a request on the main queue: select the account, and for a
    // password request open its password sheet a moment later.
    void performShowInfoTask(const RevealTaskRef& task);
    void performChangePasswordTask(const RevealTaskRef& task);
    // By short name, then by full name (users) or real name (groups), in list order.
    std::shared_ptr<User> findUser(const std::string& named);
    std::shared_ptr<Group> findGroup(const std::string& named);

    // Linked online accounts of a user model.
    // Blocking, for a background queue; publishes on the main queue.
    static void loadVelmoraIDInfo(const std::shared_ptr<Account>& user);
    static void loadVelmoraIDInfo(const std::vector<std::shared_ptr<User>>& users);
    void refreshVelmoraIDInfo(const std::shared_ptr<Account>& account);
    // The same for many, in one background task.
    void refreshVelmoraIDInfo(std::vector<std::shared_ptr<User>> accounts);
    // Lets the linked accounts reset the user's password, or not; committed in
    // the background, the flag then shows what stayed in force.
    void toggleVelmoraIDResetPassword(const AccountRef& user, bool state);

public:
    // Administrator rights, the disk-encryption password and group memberships,
    // changed from the detail sheet's sections after authentication.

    void setAdministrator(const AccountRef& account, bool isAdmin);
    bool needsParentalControlsConfirmation(const AccountRef& account, bool granting);
    // Whether a process runs as the user, or it is the logged-in user.
    bool isLoggedIn(const AccountRef& account);
    // Brings the older full-disk encryption's password along after a reset.
    void updateFDE(const AccountRef& user, const std::optional<Secret>& password);
    void setMembership(const std::shared_ptr<Group>& group, const AccountRef& member, bool isMember);

public:
    // Adding accounts: the changes in flight, the profile lock and the add-user sheet.

    // The additions and deletions in flight.
    PendingTransactionModel pendingTransaction;
    Observed<bool> createLocalUserManaged{false, registrar()};
    Observed<std::string> createLocalUserHelp{std::string(), registrar()};

    void setCreateLocalUserManaged(bool forced, bool allowed);
    // The room for a new home folder and the add-user sheet's options.
    std::int64_t additionalSpaceNeededForNewUser();
    AddUserOptions accountOptions();

public:
    // Deletion: the delete button and the delete flow's sheets.

    enum class HomeFolderOption {
        saveAsDiskImage,
        leaveAsIs,
        deleteImmediately,
        eraseSecurely,
        nonstandardPath,
        notExist
    };

    Observed<bool> deleteButtonEnabled{true, registrar()};
    Observed<std::string> deleteButtonHelp{std::string(), registrar()};
    // The detail sheet's window, parent of the sheets of the delete flow.
    std::weak_ptr<PlatformWindow> detailSheetWindow;
    Observed<std::string> deleteUserTitle{std::string(), registrar()};
    Observed<bool> saveHomeFolderAsImageChoiceEnabled{true, registrar()};
    Observed<std::string> saveHomeFolderAsImageDetails{std::string(), registrar()};
    Observed<HomeFolderOption> homeFolderOption{HomeFolderOption::saveAsDiskImage, registrar()};
    ObservedWithAction<bool> showDeleteAccountError{false, registrar(),
                                                    [this] { updateDeleteAccountErrorMessage(); }};
    Observed<std::optional<StyledText>> deleteAccountErrorMessage{std::nullopt, registrar()};
    Observed<AccountRef, AccountRefEqual> failedToDeleteAccount{nullptr, registrar()};

    // The delete button of the detail sheet, for the current selection.
    void updateDeleteButton();

    // Deleting: the home-folder sheet's state, the deletion and its failures.
    bool hasStandardHomeFolder(const User& user);
    // Bytes still missing to save the home folder as an image; 0 when it fits.
    std::int64_t spaceNeededToSaveHomeFolder(const User& user);
    void prepareDeleteSheet(const User& user);
    void deleteAccount(const AccountRef& account);
    void cleanupDeleted(const AccountRef& user);
    void deletionFailed(const AccountRef& account);
    std::int64_t modifyHomeErrorCodeForTesting() const { return modifyHomeErrorCode; }

    // The checks before a user is deleted; each completion runs once, except
    // without `detailSheetWindow`.
    using CheckCompletion = std::function<void(bool succeeded, std::optional<PlatformError> error)>;
    // The user ID of the token holder that must survive: -1 none, nullopt two or more.
    std::optional<std::int64_t> soleTokenHolderUID();
    void showLocalAutenticationToDeleteIfNeeded(const std::shared_ptr<User>& user,
                                                CheckCompletion completion);
    // The password sheet's continuation, on the thread the sheet reports on.
    void grantTokenBeforeDeletion(bool succeeded, std::optional<PlatformError> error,
                                  const std::shared_ptr<PasswordSheetController>& sheet,
                                  const std::optional<std::string>& fullName, CheckCompletion completion);
    void showSeekrinDeviceUIIfNeeded(const std::shared_ptr<User>& user, CheckCompletion completion);

public:
    // The guest user: its state, its toggles and the profile locks.

    Observed<bool> guestState{false, registrar()};
    Observed<bool> guestParentalControlState{false, registrar()};
    Observed<bool> guestKWRState{false, registrar()};
    Observed<std::optional<StyledText>> guestToggleHelp{std::nullopt, registrar()};
    Observed<bool> guestManaged{false, registrar()};

    void updateGuestState();
    void setGuestEnabled(bool enabled);
    void updateGuestLoginState();
    void setGuestParentalControls(bool enabled);
    void updateGuestParentalControlState();
    void setGuestKWRAccess(bool enabled);
    // `state` none: the profile does not force guest login on or off.
    void applyManagedGuestState(bool managed, std::optional<bool> state);

public:
    // Mobile accounts: whether the selection is one and where its home may go.

    // A volume that can hold a mobile home; shared by reference, equal by `id`.
    class Volume {
    public:
        explicit Volume(std::string volumeId) : id(std::move(volumeId)) {}
        const std::string id;
        bool isBoot = false;
        bool isInternal = true;
        std::string name;
        PlatformImageRef icon;
        bool isPlaceHolder = false;
        std::optional<std::int64_t> bsdUnit;

        friend bool operator==(const Volume& a, const Volume& b) { return a.id == b.id; }
        // The boot volume first, internal before external, then by name (plain order).
        friend bool operator<(const Volume& a, const Volume& b) {
            if (a.isBoot != b.isBoot)
                return a.isBoot;
            if (a.isInternal != b.isInternal)
                return a.isInternal;
            return a.name < b.name;
        }
        friend bool operator>(const Volume& a, const Volume& b) { return b < a; }
    };
    struct VolumeRefEqual {
        bool operator()(const std::shared_ptr<Volume>& a, const std::shared_ptr<Volume>& b) const {
            return a == b || (a && b && *a == *b);
        }
    };
    struct VolumeListEqual {
        bool operator()(const std::vector<std::shared_ptr<Volume>>& a,
                        const std::vector<std::shared_ptr<Volume>>& b) const {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), VolumeRefEqual{});
        }
    };

    Observed<bool> isMobileAccount{false, registrar()};
    Observed<bool> createMobileHomeAllowed{false, registrar()};
    bool debugMobileHomeSet = false;
    Observed<std::vector<std::shared_ptr<Volume>>, VolumeListEqual> mobileHomeCandidateVolumes{{},
                                                                                               registrar()};
    Observed<std::shared_ptr<Volume>, VolumeRefEqual> selectedMobileHomeVolume{nullptr, registrar()};
    MobileSettings mobileSettings;

    // Whether the selection is the logged-in network user who may ask for a mobile home.
    void updateMobileAccountState();
    // The mobile-home sheet's volumes: emptied and loaded again before it opens,
    // reloaded at each mount and unmount while it is registered.
    void prepareForShowingMobileAccount();
    void mountedVolumesDidChange(const Notification& notification);
    void loadMobileHomeCandidateVolumes();
    bool isSelectedVolumeInternal();
    bool haveEnoughSpaceForMobileHome();
    void createMobileAccountHome();

public:
    // Logged-in sessions.

    void updateSwitchedUsersList();

public:
    // Directory change notifications.

    void startObserving();
    // The one entry point of the directory change notifications.
    void accountDidChangeNotification(const Notification& notification);

private:
    AccountsController();
    void start();
    void stopObserving();

    ObservationRegistrar* registrar() { return &registrar_; }
    ObservationRegistrar registrar_;

    // The lists.
    bool usersLoaded = false;
    bool groupsLoaded = false;
    // Read once at creation.
    bool hideAdminUsers = false;
    bool showAllGroups = false;

    // The steps of the load (see loadAccounts); the reads run on a global queue.
    struct UserRecords {
        std::string loginName;
        std::vector<UserRecordRef> records;
    };
    static UserRecords readUsers();
    void applyUsers(const UserRecords& read);
    static std::vector<GroupRecordRef> readGroups();
    void applyGroups(const std::vector<GroupRecordRef>& records);
    void finishLoad();
    std::shared_ptr<Group> makeGroup(const GroupRecordRef& record);
    // The load's own end of the candidates: it has read the flags of every listed
    // user but the guest, and names those that cannot log in automatically.
    void endPopulatingAutoLoginUsers(const HashSet<const Account*>* excludedByLoad);

    // Rows: display names handed out already; a later holder shows its short name too.
    // Between passes they count the names the listed accounts show.
    ShownNames knownUserNames;
    ShownNames knownGroupNames;
    // Repeated display names after one account's change: only the holders of
    // its names are looked at while the lists show no name twice.
    bool repeatedNamesByFullPass_ = false;
    std::string plainDisplayName(const Account& account);
    std::string extendedDisplayName(const Account& account, const std::string& name);
    bool userNamesCounted();
    bool groupNamesCounted();
    void updateRepeatedUserName(const std::string& name);
    void updateRepeatedGroupName(const std::string& name);
    // A notified change, with the display names it touches.
    void renameUser(const std::shared_ptr<User>& user);
    void renameGroup(const std::shared_ptr<Group>& group);
    void addUserWithName(std::int64_t uid);
    void addGroupWithName(std::int64_t gid);
    void eraseUserWithName(std::size_t index);
    void eraseGroupWithName(std::size_t index);
    std::optional<PlatformImageRef> defaultUserPicture_;
    std::optional<PlatformImageRef> defaultGuestPicture_;
    std::optional<PlatformImageRef> defaultGroupPicture_;
    // The row subtitles' texts, while a load makes its rows: looked up in the
    // catalogue once for the load instead of once per row.
    std::unordered_map<const char*, std::string>* loadTexts_ = nullptr;
    class LoadTexts;
    std::string rowText(const char* key, const char* comment);

    // The selection and the detail sheet.
    void checkEditedName(EditedName& field, Observed<std::optional<std::string>>& warning,
                         const std::string& before);
    // The selection's own assignment of a name text: no check, but a changed
    // text clears its warning as typing would.
    static void storeEditedName(EditedName& field, Observed<std::optional<std::string>>& warning,
                                std::string text);
    void updateAdminToggle(const User& user);
    struct NeverEqual {
        template <typename V> bool operator()(const V&, const V&) const { return false; }
    };
    // Assigning always tells the observers.
    Observed<std::vector<RevealTaskRef>, NeverEqual> pendingRevealTasks{{}, registrar()};
    // The wait before a deep link's password sheet opens.
    Task passwordSheetWait_;

    // Deletion.
    std::int64_t modifyHomeErrorCode = 0;
    void updateDeleteAccountErrorMessage();
    void deleteGroup(const std::shared_ptr<Group>& group);
    void deleteUser(const std::shared_ptr<User>& user);
    void disposeHomeFolder(const std::shared_ptr<User>& user, const UserRecord& record);
    void leaveHomeFolderInPlace(const std::shared_ptr<User>& user, const UserRecord& record);
    // The report of an asynchronous home-folder operation, on the main queue.
    void homeFolderOperationFinished(const std::shared_ptr<User>& user, std::int64_t code);
    void takeBackPendingDeletion(Account& account);

    // The guest: a profile lock that came before the users were loaded; applied once they are.
    struct ManagedGuestState {
        bool managed = false;
        std::optional<bool> state;
    };
    std::optional<ManagedGuestState> pendingManagedGuestState_;
    void applyPendingManagedGuestState();

    // Sessions: the window server's console-session callback; the user data is the controller.
    static void sessionConsoleDidChangeCallback(std::uint32_t type, void* data, std::uint32_t dataLength,
                                                void* userData);
    static constexpr void (*sessionConsoleDidChange)(std::uint32_t, void*, std::uint32_t,
                                                     void*) = &sessionConsoleDidChangeCallback;

    // The handlers of the directory change notifications, each in its own main task.
    void userAddedOrEnabled(std::int64_t uid);
    void userNameChanged(std::int64_t uid);
    void userRemoved(std::int64_t uid);
    void userDisabled(std::int64_t uid);
    void userRemovedOrDisabled(std::int64_t uid, bool disabled);
    void adminStatusChanged(std::int64_t uid);
    void groupAdded(std::int64_t gid);
    void groupNameChanged(std::int64_t gid);
    void membershipChanged(std::int64_t gid);
    void groupRemoved(std::int64_t gid);
    void pictureChanged(std::int64_t uid);
    // Handlers of notifications that came before their half of the first load
    // applied: the records it read may or may not reflect the change, so they
    // run, in order, once that half is listed.
    std::vector<std::function<void()>> userChangesDuringLoad_;
    std::vector<std::function<void()>> groupChangesDuringLoad_;
    static void runChangesNotifiedDuringLoad(std::vector<std::function<void()>>& changes);

    // Keep the walks of the three ordered lists fast; they watch the lists, so
    // they are declared after them. Most users are in both user lists: one watch
    // of each display name serves both.
    AccountRenameWatches<User> userRenameWatches_;
    OrderedAccountList<User> usersOrder_{users, userRenameWatches_};
    OrderedAccountList<User> autoLoginOrder_{autoLoginUsers, userRenameWatches_};
    OrderedAccountList<Group> groupsOrder_{groups};
};

} // namespace pane
