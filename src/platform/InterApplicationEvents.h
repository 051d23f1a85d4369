#pragma once
// The inter-application event service: a target descriptor, an event addressed
// by it, and a send. Each step answers a status (0, or the error), which a test
// sets in the machine's "interApplicationEvents" section. The stand-in delivers
// nothing: a sent event is recorded in the machine, journalled, and handed to
// the host's receiver, which reports it; the computer is never logged out.
// Safe from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/sections/InterApplicationEventsSection.h"

namespace pane::inter_application_events {

// Descriptor type of a process serial number: 8 bytes, high then low, big-endian.
inline constexpr const char* processSerialNumberType = "psn ";
inline constexpr std::int16_t autoGenerateReturnID = -1;
inline constexpr std::int32_t anyTransactionID = 0;
inline constexpr std::int32_t defaultTimeout = -1;
// What a step answers when there is no machine to send on.
inline constexpr int noMachineStatus = -1708;
// Malformed descriptor data.
inline constexpr int badDescriptorStatus = -1701;

struct Descriptor {
    std::string type;
    std::vector<std::uint8_t> data;
};

struct Event {
    std::string eventClass;
    std::string eventID;
    Descriptor target;
    std::int16_t returnID = autoGenerateReturnID;
    std::int32_t transactionID = anyTransactionID;
};

enum class SendMode { noReply, waitReply };

using SentEvent = InterApplicationEventsSection::SentEvent;

// The 8 bytes of a process serial number.
std::vector<std::uint8_t> processSerialNumber(std::uint32_t high, std::uint32_t low);

Result<Descriptor> createDescriptor(const std::string& type, const std::vector<std::uint8_t>& data);
Result<Event> createEvent(const std::string& eventClass, const std::string& eventID, const Descriptor& target,
                          std::int16_t returnID, std::int32_t transactionID);
std::optional<PlatformError> send(const Event& event, SendMode mode, std::int32_t timeout);
// Lets go of what a step made.
void dispose(Descriptor& descriptor);
void dispose(Event& event);

// The host's receiver of sent events (none: they are only recorded).
void setSentHandler(std::function<void(const SentEvent&)> handler);

} // namespace pane::inter_application_events
