/*
 * Logs each privileged operation and keeps the latest ones in a deque under the journal's mutex.
 * Readers get copies, so a later append that drops old entries cannot disturb what they hold.
 */
#include "platform/Journal.h"

#include <fmt/format.h>

#include "foundation/Log.h"

namespace pane {

std::string JournalEntry::result() const {
    return error ? fmt::format("error {}: {}", error->code, error->localizedDescription) : "ok";
}

void Journal::append(JournalEntry entry) {
    // Formatted before the lock is taken and before the entry is moved into the deque.
    const std::string line =
        fmt::format("Privileged operation {} on {} by {}: {}", entry.operation, entry.target,
                    entry.who.empty() ? "(nobody)" : entry.who, entry.result());
    if (entry.succeeded())
        logNotice(line);
    else
        logError(line);
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // With 1000 entries held, the next one makes 1001 and the oldest leaves at the front.
    while (entries_.size() > capacity)
        entries_.pop_front();
}

std::vector<JournalEntry> Journal::entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::optional<JournalEntry> Journal::last() const {
    std::lock_guard lock(mutex_);
    if (entries_.empty())
        return std::nullopt;
    return entries_.back();
}

std::size_t Journal::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace pane
