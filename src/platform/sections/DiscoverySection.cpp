/*
 * Translates the discovery section between the machine file and its structs: the choice of
 * browser, the DHCP lease, the host name table and the scripted services. Reading checks the
 * values whose form is restricted and reports a bad one under its own key. Writing leaves out most
 * values that equal what reading assumes, so each default used in a reader must match the one
 * tested in its writer.
 */
#include "platform/sections/DiscoverySection.h"

#include <nlohmann/json.hpp>

#include "foundation/UTF8.h"
#include "platform/MachineFileReader.h"

namespace pane {

namespace {
using json = nlohmann::json;
using Bytes = DiscoverySection::Bytes;
using Service = DiscoverySection::Service;

// A list of numbers 0…255, or none when the value is not one.
std::optional<Bytes> bytesOf(const json& value) {
    if (!value.is_array())
        return std::nullopt;
    Bytes bytes;
    for (const auto& item : value) {
        // The range is checked on the wide integer before narrowing, so 256 is refused instead of
        // wrapping to 0. One bad item, such as 1.5 or -1, voids the whole list; an empty array is
        // a valid empty value.
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
    }
    return bytes;
}

json bytesToJson(const Bytes& bytes) {
    // Text is preferred because it is readable, and the reader turns it back into the same bytes:
    // 104, 105 is written as "hi". A lone 255 is not valid UTF-8 and is written as a list. Bytes
    // given as a list can therefore come back as text.
    if (isValidUTF8(bytes))
        return std::string(bytes.begin(), bytes.end());
    return bytes;
}

DiscoverySection::Lease readLease(const MachineFileReader& lease) {
    DiscoverySection::Lease out;
    const auto options = lease.object("options");
    if (!options)
        return out;
    for (const auto& code : options->keys()) {
        // The raw value is fetched because an option may be a text or a list, and the type decides
        // how it is read.
        const auto& value = options->value().at(code);
        int number = 0;
        // JSON keys are texts, so the option code has to be parsed. std::stoi throws both for a
        // key without a leading number and for one outside int; either becomes a failure naming
        // that key.
        try {
            number = std::stoi(code);
        } catch (const std::exception&) {
            options->fail(code, "expected an option code");
        }
        if (value.is_string()) {
            const auto text = value.get<std::string>();
            out.options[number] = Bytes(text.begin(), text.end());
        } else if (const auto bytes = bytesOf(value)) {
            out.options[number] = *bytes;
        } else {
            options->fail(code, "expected a text or a list of bytes");
        }
    }
    return out;
}

Service::Resolution resolutionOf(const MachineFileReader& entry) {
    const auto text = entry.string("resolution", std::string("resolves"));
    if (text == "resolves")
        return Service::Resolution::resolves;
    if (text == "fails")
        return Service::Resolution::fails;
    if (text == "never")
        return Service::Resolution::never;
    // No return follows, so fail must not come back. An unknown word is refused instead of being
    // taken for the default.
    entry.fail("resolution", "expected \"resolves\", \"fails\" or \"never\"");
}

const char* resolutionText(Service::Resolution resolution) {
    switch (resolution) {
    case Service::Resolution::fails:
        return "fails";
    case Service::Resolution::never:
        return "never";
    case Service::Resolution::resolves:
        // This case shares the return after the switch, which gives the function a value on every
        // path. Without a default label, compilers can warn when a new resolution is not handled.
        break;
    }
    return "resolves";
}

Service readService(const MachineFileReader& entry) {
    Service service;
    service.name = entry.string("name");
    service.port = entry.integer("port", 389);
    if (entry.find("addresses")) {
        const auto& list = entry.list("addresses");
        for (std::size_t index = 0; index < list.size(); ++index) {
            // Text is stored unparsed, so a malformed address is not refused here. The index goes
            // into the error's key, as in "addresses[2]", to point at the item.
            if (list[index].is_string())
                service.addresses.emplace_back(list[index].get<std::string>());
            else if (const auto bytes = bytesOf(list[index]))
                service.addresses.emplace_back(*bytes);
            else
                entry.fail("addresses[" + std::to_string(index) + "]",
                           "expected an address text or a list of bytes");
        }
    }
    service.foundAfter = entry.optionalNumber("foundAfter").value_or(0.0);
    // This stays optional because absence means the service is not removed at all, which differs
    // from a removal after 0 seconds. The other two delays simply fall back to 0.
    service.removedAfter = entry.optionalNumber("removedAfter");
    service.resolution = resolutionOf(entry);
    service.resolvedAfter = entry.optionalNumber("resolvedAfter").value_or(0.0);
    return service;
}

json serviceToJson(const Service& service) {
    auto addresses = json::array();
    for (const auto& address : service.addresses) {
        // Each address keeps the form it was given in: bytes stay a list even if they are valid
        // UTF-8, unlike DHCP options, because a text would be read back as an address text.
        if (const auto* text = std::get_if<std::string>(&address))
            addresses.push_back(*text);
        else
            addresses.push_back(std::get<Bytes>(address));
    }
    // Defaults stay out, so that a file is written back as it was written.
    json entry = {{"name", service.name}, {"addresses", addresses}};
    // 389 is also the fallback in readService; if only one of them changed, a port left out here
    // would be read back as a different one.
    if (service.port != 389)
        entry["port"] = service.port;
    if (service.foundAfter != 0)
        entry["foundAfter"] = service.foundAfter;
    if (service.resolution != Service::Resolution::resolves)
        entry["resolution"] = resolutionText(service.resolution);
    if (service.resolvedAfter != 0)
        entry["resolvedAfter"] = service.resolvedAfter;
    // The optional is tested, not its number, so a removal after 0 seconds is still written.
    if (service.removedAfter)
        entry["removedAfter"] = *service.removedAfter;
    return entry;
}
} // namespace

DiscoverySection DiscoverySection::read(const MachineFileReader& top) {
    DiscoverySection section;
    const auto found = top.object(key);
    if (!found)
        return section;
    // A missing browser counts as "avahi", which leaves the member at its initial value; any word
    // other than these two is refused.
    const auto browser = found->string("browser", std::string("avahi"));
    if (browser == "simulated")
        section.browser = Browser::simulated;
    else if (browser != "avahi")
        found->fail("browser", "expected \"avahi\" or \"simulated\"");
    if (const auto lease = found->object("dhcp"))
        section.dhcp = readLease(*lease);
    if (const auto names = found->object("hostNames")) {
        for (const auto& address : names->keys())
            section.hostNames[address] = names->strings(address);
    }
    if (found->find("services")) {
        for (std::size_t index = 0; index < found->list("services").size(); ++index)
            section.services.push_back(readService(found->element("services", index)));
    }
    section.refusesSearch = found->boolean("refusesSearch", false);
    return section;
}

json DiscoverySection::toJson() const {
    // The browser is written even when it is the default, so the document is never an empty
    // object.
    json document = {{"browser", browser == Browser::simulated ? "simulated" : "avahi"}};
    if (dhcp) {
        auto options = json::object();
        // The numeric code becomes a decimal key again, so a key read as "095" is written as "95".
        for (const auto& [code, bytes] : dhcp->options)
            options[std::to_string(code)] = bytesToJson(bytes);
        // A lease without options is still written, with an empty object, so that it reads back as
        // a lease and not as none.
        document["dhcp"] = {{"options", options}};
    }
    if (!hostNames.empty())
        document["hostNames"] = hostNames;
    if (!services.empty()) {
        auto list = json::array();
        for (const auto& service : services)
            list.push_back(serviceToJson(service));
        document["services"] = list;
    }
    if (refusesSearch)
        document["refusesSearch"] = true;
    return document;
}

} // namespace pane
