#pragma once
// The records and folders one write of the directory service changed, so that
// the write can be taken back as a whole when a later step (its save above
// all) fails. Each step is applied at once; undo() reverses them, newest first.
// A step the machine refuses throws (std::invalid_argument, std::runtime_error);
// the service catches it and takes back the steps made so far.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace pane {

class DirectoryChange {
public:
    explicit DirectoryChange(Machine& machine) : machine_(machine) {}
    DirectoryChange(const DirectoryChange&) = delete;
    DirectoryChange& operator=(const DirectoryChange&) = delete;

    void addUser(const UserData& user);
    // Replaces the record with the same GUID; throws when there is none.
    void updateUser(const UserData& user);
    void removeUser(const std::string& guid);
    void addGroup(const GroupData& group);
    void updateGroup(const GroupData& group);
    void removeGroup(const std::string& guid);
    // Changes a section of the machine file; undo puts back the section as it
    // was, an absent one included. The undo is kept before the change, so that
    // a change listener that throws after the store is taken back too.
    template <typename Section> void updateSection(const std::function<void(Section&)>& change) {
        undo_.push_back(
            [this, before = machine_.section<Section>()] { machine_.restoreSection<Section>(before); });
        machine_.updateSection<Section>(change);
    }
    // Makes the folder and any missing parents; undo removes what it made.
    void makeFolder(const std::filesystem::path& folder);

    // Takes every step back, newest first. Never throws: a step that cannot be
    // taken back is logged and the others still are.
    void undo() noexcept;
    bool empty() const { return undo_.empty(); }

private:
    // Runs a step and keeps its undo when the step stored its change, even if
    // it then threw.
    void apply(const std::function<void()>& step, const std::function<bool()>& stored,
               std::function<void()> undo);

    Machine& machine_;
    std::vector<std::function<void()>> undo_;
};

} // namespace pane
