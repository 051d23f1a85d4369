#pragma once
// The directory's change announcements: while a notifier lives, every change of
// the machine's users and groups posts on the distributed center what the
// platform's directory would post ("com.velmora.UserWasAddedNotification" with
// "uid", "com.velmora.GroupWasAddedNotification" with "gid", …), and a change of
// a user's family settings posts "com.velmora.UserParentalControlsDidChange".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/sections/GuestSection.h"

namespace pane {

class DirectoryNotifier {
public:
    explicit DirectoryNotifier(std::shared_ptr<Machine> machine,
                               NotificationCenter& center = NotificationCenter::distributedCenter());
    ~DirectoryNotifier();
    DirectoryNotifier(const DirectoryNotifier&) = delete;
    DirectoryNotifier& operator=(const DirectoryNotifier&) = delete;

    // What one change of a user from `before` to `after` announces, in order.
    static std::vector<Notification> userChanges(const UserData& before, const UserData& after);
    static std::vector<Notification> groupChanges(const GroupData& before, const GroupData& after);

private:
    void changed(const MachineChange& change);
    // What a section change did to the family settings; called under the lock.
    std::vector<Notification> familySettingsChanges();

    std::shared_ptr<Machine> machine_;
    NotificationCenter& center_;
    int listener_ = 0;
    std::mutex mutex_;
    // What the machine held at the last change, to tell what a change changed.
    std::unordered_map<std::int64_t, UserData> users_;
    std::unordered_map<std::int64_t, GroupData> groups_;
    // The family settings by user GUID, as the guest configuration keeps them.
    std::map<std::string, GuestSection::FamilySettings> familySettings_;
};

} // namespace pane
