/*
 * Turns inotify events into handler calls on the global queue. openForEventNotification yields a
 * descriptor, Source::make wraps it and activate enters it as a watch in the shared registry. The
 * reader thread or a direct call of deliverPendingEvents then reads the events, looks up the
 * sources of each watch and calls notify, which merges them and queues runEventHandler. The
 * registry's mutex guards the watches, and each source's own mutex its pending events and
 * handlers; neither is held while a handler runs.
 */
#include "platform/FileEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::file_events {

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t folderEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t watchedEvents =
    IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | folderEntryEvents;

// The path leads to the opened file itself, even after a rename: descriptor 7 gives
// "/proc/self/fd/7".
std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// The inotify instance and which sources each of its watches serves. Two
// sources on one file share the kernel's watch; it goes with the last of them.
struct Registry {
    std::mutex mutex;
    int inotify = -1;
    // The raw pointer identifies an entry even from the source's destructor, when the weak
    // reference can no longer be locked.
    std::map<int, std::vector<std::pair<const Source*, std::weak_ptr<Source>>>> watches;
    bool readerRunning = false;

    int ensureInstance() {
        if (inotify < 0)
            inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return inotify;
    }
};

Registry& registry() {
    // Never destroyed: sources may still go while the program ends.
    static auto* const instance = new Registry();
    return *instance;
}

int addWatch(int descriptor, const std::shared_ptr<Source>& source) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    const int instance = shared.ensureInstance();
    if (instance < 0)
        return -1;
    // The kernel answers the same watch number for the same file, so a second source joins the
    // first one's list. The mask is the same each time, so the repeated call takes no events from
    // the first.
    const int watch = ::inotify_add_watch(instance, descriptorPath(descriptor).c_str(), watchedEvents);
    if (watch >= 0)
        shared.watches[watch].emplace_back(source.get(), source);
    return watch;
}

void removeWatch(int watch, const Source* source) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.watches.find(watch);
    if (found == shared.watches.end())
        return;
    auto& users = found->second;
    std::erase_if(users, [source](const auto& entry) { return entry.first == source; });
    if (users.empty()) {
        ::inotify_rm_watch(shared.inotify, watch);
        shared.watches.erase(found);
    }
}

// Hands out strong references so that notify runs after the lock is released. If one of them turns
// out to be the last, the source's destructor can then take the lock in removeWatch.
std::vector<std::shared_ptr<Source>> sourcesOf(int watch, std::uint32_t mask) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    std::vector<std::shared_ptr<Source>> sources;
    const auto found = shared.watches.find(watch);
    if (found == shared.watches.end())
        return sources;
    for (const auto& entry : found->second) {
        if (auto source = entry.second.lock())
            sources.push_back(std::move(source));
    }
    if (mask & IN_IGNORED) // the kernel dropped the watch (the file is gone)
        shared.watches.erase(found);
    return sources;
}

// Tests start from an instance with no watches and no queued events.
const SharedStateReset registryReset{[] {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // A running reader polls this very descriptor, so it must not be closed under it.
    if (shared.readerRunning || shared.inotify < 0)
        return;
    ::close(shared.inotify);
    shared.inotify = -1;
    shared.watches.clear();
}};

struct Reader {
    std::thread thread;
    int wake = -1;
};
Reader& reader() {
    // Never destroyed, since destroying a thread that is still joinable would terminate the
    // program.
    static auto* const instance = new Reader();
    return *instance;
}
} // namespace

int openForEventNotification(const std::string& machinePath) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return -1;
    const auto resolved = machine->resolve(machinePath);
    if (!resolved)
        return -1;
    const int descriptor = ::open(resolved->c_str(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // What was opened, links followed, must still lie inside the root.
    std::error_code error;
    const auto opened = fs::read_symlink(descriptorPath(descriptor), error);
    const auto root = fs::canonical(machine->rootFolder(), error);
    // With the root /tmp/m, /tmp/m/etc gives "etc", while /tmp/x gives "../x" and is refused.
    // canonical clears the error when it succeeds, so a failed read_symlink shows up as an empty
    // relative path instead.
    const auto inside = opened.lexically_relative(root);
    if (error || inside.empty() || *inside.begin() == "..") {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::shared_ptr<Source> Source::make(int descriptor, EventMask mask) {
    if (descriptor < 0)
        return nullptr;
    auto source = std::make_shared<Source>(descriptor, mask);
    // activate needs this reference for the registry; a source built without make has none and
    // never starts.
    source->self_ = source;
    return source;
}

Source::~Source() {
    if (watch_ >= 0 && !cancelled_)
        removeWatch(watch_, this);
}

void Source::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    eventHandler_ = std::move(handler);
}

void Source::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    cancelHandler_ = std::move(handler);
}

void Source::activate() {
    const auto self = self_.lock();
    {
        std::lock_guard lock(mutex_);
        if (active_ || cancelled_ || !self)
            return;
        // Set together with folder_ before the watch exists, because an event can arrive at once
        // and notify drops it while the source is inactive.
        active_ = true;
        struct stat status {};
        folder_ = ::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode);
    }
    const int watch = addWatch(descriptor_, self);
    std::lock_guard lock(mutex_);
    watch_ = watch;
}

void Source::cancel() {
    std::function<void()> handler;
    int watch = -1;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        handler = std::move(cancelHandler_);
        eventHandler_ = nullptr;
        watch = watch_;
    }
    if (watch >= 0)
        removeWatch(watch, this);
    if (!handler)
        return;
    if (Scheduler::installed())
        Scheduler::global().async(std::move(handler));
    else
        handler();
}

void Source::notify(std::uint32_t inotifyMask) {
    EventMask events = 0;
    if (folder_ && (inotifyMask & folderEntryEvents))
        events |= eventWrite;
    // A modified file gives 0x2 | 0x4 = 0x6; a source that asked for 0x3 is left with 0x2 once
    // mask_ is applied below.
    if (!folder_ && (inotifyMask & IN_MODIFY))
        events |= eventWrite | eventExtend;
    if (inotifyMask & (IN_DELETE_SELF | IN_MOVE_SELF))
        events |= eventDelete;
    if (inotifyMask & IN_ATTRIB) {
        // Unlinked, or replaced by a rename: the last name went.
        struct stat status {};
        // The open descriptor keeps an unlinked file in existence, so the link count is the sign
        // here, not IN_DELETE_SELF. A change of permissions, or the loss of one of two hard links,
        // leaves the count above zero and is no delete.
        if (::fstat(descriptor_, &status) == 0 && status.st_nlink == 0)
            events |= eventDelete;
    }
    events &= mask_;
    if (!events)
        return;
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || !active_)
            return;
        // Only the first event since the last run queues a call: a write and then a delete before
        // it runs give 0x3 in one call.
        schedule = pending_ == 0;
        pending_ |= events;
    }
    if (schedule && Scheduler::installed())
        Scheduler::global().async([weak = self_] {
            if (auto source = weak.lock())
                source->runEventHandler();
        });
}

void Source::runEventHandler() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        data_ = pending_;
        pending_ = 0;
        handler = eventHandler_;
    }
    if (handler)
        handler();
}

int deliverPendingEvents() {
    int instance = -1;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        instance = shared.inotify;
    }
    if (instance < 0)
        return 0;
    int count = 0;
    alignas(inotify_event) std::array<char, 8192> buffer{};
    for (;;) {
        // The instance does not block, so an empty queue answers -1 and ends the loop.
        const auto length = ::read(instance, buffer.data(), buffer.size());
        if (length <= 0)
            return count;
        for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
            inotify_event event{};
            std::copy_n(buffer.data() + at, sizeof event, reinterpret_cast<char*>(&event));
            // Events vary in length: a 16-byte header with a 16-byte name moves on by 32.
            at += sizeof event + event.len;
            ++count;
            for (const auto& source : sourcesOf(event.wd, event.mask))
                source->notify(event.mask);
        }
    }
}

void startReaderThread() {
    auto& shared = registry();
    int instance = -1;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.readerRunning)
            return;
        instance = shared.ensureInstance();
        if (instance < 0)
            return;
        shared.readerRunning = true;
    }
    auto& running = reader();
    running.wake = ::eventfd(0, EFD_CLOEXEC);
    running.thread = std::thread([instance, wake = running.wake] {
        for (;;) {
            std::array<pollfd, 2> waits{pollfd{instance, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
            if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                return;
            // Looked at first, so a stop wins over events still queued; they stay unread in the
            // instance.
            if (waits[1].revents)
                return;
            if (waits[0].revents)
                deliverPendingEvents();
        }
    });
}

void stopReaderThread() {
    auto& running = reader();
    if (!running.thread.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(running.wake, &one, sizeof one);
    // The thread must end before its wake descriptor is closed, and the registry's lock must be
    // free here because delivery takes it.
    running.thread.join();
    ::close(running.wake);
    running.wake = -1;
    std::lock_guard lock(registry().mutex);
    registry().readerRunning = false;
}

} // namespace pane::file_events
