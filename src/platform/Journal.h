#pragma once
// The machine's journal of privileged operations: who did what to which record,
// and how it ended. Kept in memory for the program's lifetime (the most recent
// entries) and written to the log; never holds a password or a hash. Safe from
// any thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformError.h"

namespace pane {

struct JournalEntry {
    std::string who;                    // the administrator the authorization named
    std::string operation;              // "createUser", "addUserToGroup", …
    std::string target;                 // the records acted on, by name and ID
    std::optional<PlatformError> error; // none: the operation took effect

    bool succeeded() const { return !error; }
    // "ok", or the error's code and sentence.
    std::string result() const;
};

class Journal {
public:
    static constexpr std::size_t capacity = 1000;

    void append(JournalEntry entry);
    std::vector<JournalEntry> entries() const;
    std::optional<JournalEntry> last() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<JournalEntry> entries_;
};

} // namespace pane
