// The machine file's "discovery" section: what it holds, how it is written
// back, and the one-line errors of a broken one.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Machine.h"
#include "platform/sections/DiscoverySection.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

// The nested braces become a JSON object because each inner pair starts with a string. Users and
// groups are present but empty, so the discovery value is the only part that differs between the
// documents built here.
nlohmann::json machineWith(const nlohmann::json& discovery) {
    return {
        {"users", nlohmann::json::array()}, {"groups", nlohmann::json::array()}, {"discovery", discovery}};
}

TEST(DiscoverySection, ReadsTheScriptedNetworkAndWritesItBackAsItWas) {
    // DHCP options and addresses each appear once as a text and once as a list of bytes, so both
    // forms go through the reading and the writing back.
    const auto document = machineWith(nlohmann::json::parse(R"({
        "browser": "simulated",
        "dhcp": {"options": {"95": "ldap://dir.test", "15": [104, 255]}},
        "hostNames": {"192.0.2.10": ["dir", "dir.test."]},
        "services": [
            {"name": "Directory", "addresses": ["192.0.2.10", [7, 2, 0, 0]], "port": 636, "foundAfter": 1.5,
             "removedAfter": 9.0, "resolution": "never", "resolvedAfter": 2.0}
        ],
        "refusesSearch": true
    })"));
    TemporaryFolder folder;
    const auto machine = Machine::fromJson(document, "m.json", folder.path());
    const auto section = machine->section<DiscoverySection>();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->browser, DiscoverySection::Browser::simulated);
    EXPECT_EQ(section->dhcp->options.at(95), (DiscoverySection::Bytes{'l', 'd', 'a', 'p', ':', '/', '/', 'd',
                                                                      'i', 'r', '.', 't', 'e', 's', 't'}));
    EXPECT_EQ(section->dhcp->options.at(15), (DiscoverySection::Bytes{104, 255}));
    EXPECT_EQ(section->hostNames.at("192.0.2.10"), (std::vector<std::string>{"dir", "dir.test."}));
    ASSERT_EQ(section->services.size(), 1u);
    const auto& service = section->services.front();
    EXPECT_EQ(service.port, 636);
    EXPECT_EQ(service.addresses.size(), 2u);
    EXPECT_EQ(service.resolution, DiscoverySection::Service::Resolution::never);
    EXPECT_EQ(service.removedAfter, 9.0);
    EXPECT_TRUE(section->refusesSearch);
    // Comparing the JSON ignores the order of keys but not the form of values: option 95 has to
    // come back as a text and option 15 as a list, although both are held as bytes.
    EXPECT_EQ(machine->toJson()["discovery"], document["discovery"]);
}

// One broken section: the trace label, the section's JSON text, and the expected error without its
// leading file name.
struct BrokenCase {
    const char* what;
    const char* discovery;
    const char* message;
};

TEST(DiscoverySection, ABrokenSectionStopsTheLoadNamingTheField) {
    // Indexes in the messages count from zero. The value 256 is one above the largest byte, and
    // the error names the whole address, addresses[0], not the byte inside it.
    const std::vector<BrokenCase> cases = {
        {"an unknown browser", R"({"browser": "other"})",
         R"(discovery.browser: expected "avahi" or "simulated")"},
        {"an option of other values", R"({"dhcp": {"options": {"95": 95}}})",
         "discovery.dhcp.options.95: expected a text or a list of bytes"},
        {"a byte out of range", R"({"services": [{"name": "D", "addresses": [[256]]}]})",
         "discovery.services[0].addresses[0]: expected an address text or a list of bytes"},
        {"an unknown resolution", R"({"services": [{"name": "D", "resolution": "soon"}]})",
         R"(discovery.services[0].resolution: expected "resolves", "fails" or "never")"},
        {"a service without a name", R"({"services": [{}]})", "discovery.services[0].name: missing"},
    };
    TemporaryFolder folder;
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        try {
            Machine::fromJson(machineWith(nlohmann::json::parse(example.discovery)), "m.json", folder.path());
            // Reached only when the load did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const MachineFileError& error) {
            // The whole text is compared, so the last case must read "m.json:
            // discovery.services[0].name: missing" to the letter.
            EXPECT_EQ(std::string(error.what()), std::string("m.json: ") + example.message);
        }
    }
}

} // namespace
