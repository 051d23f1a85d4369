#include "host/StopSignals.h"

#include <csignal>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace pane {

StopSignals::StopSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // Blocked only when they can be read, so the signals always end the program one way or the other.
    signals_ = signalfd(-1, &mask, SFD_CLOEXEC);
    if (signals_ >= 0)
        pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    stopEvent_ = eventfd(0, EFD_CLOEXEC);
}

StopSignals::~StopSignals() {
    stop();
    if (signals_ >= 0)
        close(signals_);
    if (stopEvent_ >= 0)
        close(stopEvent_);
}

void StopSignals::watch(std::function<void()> received) {
    watcher_ = std::thread([this, received = std::move(received)] {
        pollfd waits[2] = {{signals_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        while (true) {
            if (poll(waits, 2, -1) < 0)
                continue; // EINTR: no signal reaches this thread, but be safe
            if (waits[1].revents != 0)
                return;
            signalfd_siginfo info{};
            if (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                received();
        }
    });
}

void StopSignals::stop() {
    if (!watcher_.joinable())
        return;
    const std::uint64_t one = 1;
    if (write(stopEvent_, &one, sizeof one) < 0) {
        // An eventfd write fails only when its count is full, which wakes the watcher as well.
    }
    watcher_.join();
}

} // namespace pane
