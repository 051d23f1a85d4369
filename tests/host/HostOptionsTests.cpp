/*
 * Checks how command-line arguments become host options or an error sentence, and which machine
 * file is used when the options name none. The file test points XDG_STATE_HOME at a temporary
 * folder and unsets it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/HostOptions.h"
#include "support/TestSupport.h"

using namespace pane;

TEST(HostOptions, ParsesTheFlags) {
    auto parsed =
        parseHostOptions({"--machine", "m.json", "--port", "8080", "--reveal", "showinfo*user:ana"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->machine, std::filesystem::path("m.json"));
    EXPECT_EQ(parsed.options->port, 8080);
    EXPECT_EQ(parsed.options->reveal, "showinfo*user:ana");
    EXPECT_TRUE(parseHostOptions({"--help"}).options->help);
}

TEST(HostOptions, RefusesBadArgumentsWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // 70000 lies above 65535, and 12x fails because the whole text must be a number, not just its
    // start. A flag at the end lacks its value, and an empty reveal key counts as missing.
    for (const auto& c :
         std::vector<Case>{{{"--port", "70000"}, "--port: \"70000\" is not a port number (0 to 65535)"},
                           {{"--port", "12x"}, "--port: \"12x\" is not a port number (0 to 65535)"},
                           {{"--port"}, "--port needs a number"},
                           {{"--machine"}, "--machine needs a file"},
                           {{"--reveal", ""}, "--reveal needs a key"},
                           {{"--frobnicate"}, "unknown argument \"--frobnicate\""}}) {
        auto parsed = parseHostOptions(c.arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(HostOptions, CopiesTheDemoMachineOnceAndNeverTouchesTheOriginal) {
    pane::testing::TemporaryFolder folder;
    ::setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
    const auto demo = folder / "demo.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(demo) << "{\"users\":[],\"groups\":[]}";
    const auto copy = machineFileToUse(HostOptions{}, demo);
    EXPECT_EQ(copy, folder / "accounts-pane" / "demo-machine.json");
    // Marks the copy: if the second call copied the demo again, the mark would be replaced by the
    // demo's JSON.
    std::ofstream(copy) << "changed";
    EXPECT_EQ(machineFileToUse(HostOptions{}, demo), copy);
    std::ifstream again(copy);
    std::string text((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(text, "changed");
    ::unsetenv("XDG_STATE_HOME");
}
