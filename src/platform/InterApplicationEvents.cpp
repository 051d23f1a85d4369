/*
 * Makes a target descriptor, wraps it in an event and, on send, records the event in the machine's
 * section and journal before passing it to the registered receiver. Each of the three steps first
 * asks stepFailure whether its own status field in the section is nonzero, and ends there with
 * that status if so. Descriptors and events are plain values holding copies, so a descriptor can
 * be disposed of once an event has been made from it. The receiver is shared by all callers and is
 * guarded by handlerMutex.
 */
#include "platform/InterApplicationEvents.h"

#include <mutex>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::inter_application_events {

namespace {
std::mutex handlerMutex;
std::function<void(const SentEvent&)> sentHandler;

// The status a test gave the step, or the missing machine's.
std::optional<PlatformError> stepFailure(std::int16_t InterApplicationEventsSection::*step,
                                         const char* what) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return PlatformError{noMachineStatus, std::string("No machine to ") + what + " on."};
    const auto section = machine->section<InterApplicationEventsSection>();
    // The pointer to member selects the status field that belongs to the calling step; a machine
    // without this section counts as status 0, which is success.
    const int status = section ? (*section).*step : 0;
    if (status != 0)
        return PlatformError{status, std::string("Could not ") + what + "."};
    return std::nullopt;
}

// Reads four bytes, most significant first: 00 00 01 02 gives 0x102. The range is not checked
// here, so the caller must make sure that `at + 3` is inside the vector.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}
} // namespace

std::vector<std::uint8_t> processSerialNumber(std::uint32_t high, std::uint32_t low) {
    std::vector<std::uint8_t> bytes;
    for (const auto part : {high, low})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>((part >> shift) & 0xff));
    return bytes;
}

Result<Descriptor> createDescriptor(const std::string& type, const std::vector<std::uint8_t>& data) {
    if (auto failure =
            stepFailure(&InterApplicationEventsSection::descriptorStatus, "make a target descriptor"))
        return *failure;
    if (type == processSerialNumberType && data.size() != 8)
        return PlatformError{badDescriptorStatus, "A process serial number has 8 bytes."};
    return Descriptor{type, data};
}

Result<Event> createEvent(const std::string& eventClass, const std::string& eventID, const Descriptor& target,
                          std::int16_t returnID, std::int32_t transactionID) {
    if (auto failure = stepFailure(&InterApplicationEventsSection::eventStatus, "make the event"))
        return *failure;
    return Event{eventClass, eventID, target, returnID, transactionID};
}

std::optional<PlatformError> send(const Event& event, SendMode, std::int32_t) {
    if (auto failure = stepFailure(&InterApplicationEventsSection::sendStatus, "send the event"))
        return failure;
    SentEvent sent{event.eventClass, event.eventID, event.target.type, 0, 0};
    // An Event can be filled in without createDescriptor, so the length is tested again before
    // bytes are read; for other targets both halves stay 0.
    if (event.target.type == processSerialNumberType && event.target.data.size() == 8) {
        sent.targetHigh = bigEndian(event.target.data, 0);
        sent.targetLow = bigEndian(event.target.data, 4);
    }
    const auto machine = AccountAdministration::machine();
    machine->updateSection<InterApplicationEventsSection>(
        [&](InterApplicationEventsSection& section) { section.sent.push_back(sent); });
    machine->journal().append(
        {machine->loginName(), "sendEvent", sent.eventClass + "/" + sent.eventID, std::nullopt});
    // The receiver is copied under the lock and called after it is released, so it may itself call
    // setSentHandler without deadlocking.
    std::function<void(const SentEvent&)> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = sentHandler;
    }
    if (handler)
        handler(sent);
    return std::nullopt;
}

void dispose(Descriptor& descriptor) {
    descriptor = {};
}

void dispose(Event& event) {
    event = {};
}

void setSentHandler(std::function<void(const SentEvent&)> handler) {
    std::lock_guard lock(handlerMutex);
    sentHandler = std::move(handler);
}

} // namespace pane::inter_application_events
