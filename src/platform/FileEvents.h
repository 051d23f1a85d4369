#pragma once
// File-system event sources: a descriptor opened for event notification only,
// and a source that tells a handler, on the default global queue, when the file
// or folder behind it changes. Built on inotify(7): one instance per process,
// whose events a reader thread delivers in the program and tests deliver on
// their own thread without blocking.
//
// A file's write and extend both arrive as a modification; its deletion, its
// move away and its replacement by a rename arrive as a delete. A folder's
// entries made, removed or moved arrive as a write; the folder's own move as a
// delete (an emptied folder removed while its descriptor is open is not told:
// the kernel reports it only once the descriptor closes). Events that come while the handler has not run yet
// are merged into one call (data() holds them).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pane::file_events {

using EventMask = std::uint32_t;
inline constexpr EventMask eventDelete = 0x1;
inline constexpr EventMask eventWrite = 0x2;
inline constexpr EventMask eventExtend = 0x4;

// Opens a path of the simulated disk ("/etc/") for event notification only (no
// read or write access). The path, links followed, must lie inside the
// machine's root folder. -1 when it cannot be opened or lies outside the root.
int openForEventNotification(const std::string& machinePath);

class Source {
public:
    // A source on the descriptor for the events of `mask`; none for a negative
    // descriptor. The source does not own the descriptor: its cancel handler closes it.
    static std::shared_ptr<Source> make(int descriptor, EventMask mask);

    Source(int descriptor, EventMask mask) : descriptor_(descriptor), mask_(mask) {}
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);
    // Starts watching; events before this are not seen.
    void activate();
    // Stops the events; the cancel handler then runs once, on the global queue.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    int descriptor() const { return descriptor_; }
    EventMask mask() const { return mask_; }
    // Inside the event handler: the events merged into this call.
    EventMask data() const { return data_; }

    // Used by the delivery: turns an inotify mask into this source's events,
    // records them and schedules the handler.
    void notify(std::uint32_t inotifyMask);

private:
    void runEventHandler();

    const int descriptor_;
    const EventMask mask_;
    std::mutex mutex_;
    std::function<void()> eventHandler_;
    std::function<void()> cancelHandler_;
    EventMask pending_ = 0;
    std::atomic<EventMask> data_{0};
    std::atomic<bool> cancelled_{false};
    bool active_ = false;
    bool folder_ = false;
    int watch_ = -1;
    std::weak_ptr<Source> self_;
};
using SourceRef = std::shared_ptr<Source>;

// The program: a thread that waits for events and delivers them. Stopping waits
// for it to end.
void startReaderThread();
void stopReaderThread();

// Tests: delivers the events queued so far without waiting; returns how many
// events were read.
int deliverPendingEvents();

} // namespace pane::file_events
