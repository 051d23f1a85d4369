/*
 * Turns the command line into options and finds the machine file to run on. Parsing stops at the
 * first argument it cannot use and returns a message instead of options. Without a given file, the
 * demo machine is copied into a per-user state folder and that copy is used.
 */
#include "host/HostOptions.h"

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace pane {

namespace fs = std::filesystem;

std::string hostUsage() {
    return "Usage: accounts-pane [--machine FILE] [--port PORT] [--reveal KEY]\n"
           "\n"
           "  --machine FILE  the machine file to run on (default: a copy of the demo\n"
           "                  machine in the state folder, made on first run)\n"
           "  --port PORT     the loopback port of the window (default: any free port)\n"
           "  --reveal KEY    a deep link, such as showinfo*user:ana: the pane opens\n"
           "                  that account's detail sheet\n"
           "  --help          show this text\n";
}

HostOptionsResult parseHostOptions(const std::vector<std::string>& arguments) {
    HostOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the argument after the current one and moves the loop index onto it, so the loop
        // does not read the value as an option of its own. Empty when the option came last.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--machine") {
            auto file = value();
            if (!file || file->empty())
                return {std::nullopt, "--machine needs a file"};
            options.machine = *file;
        } else if (argument == "--port") {
            auto text = value();
            if (!text)
                return {std::nullopt, "--port needs a number"};
            try {
                std::size_t used = 0;
                const int port = std::stoi(*text, &used);
                // stoi stops at the first character that is no digit: "80x" gives 80 with two
                // characters used out of three, and is refused here.
                if (used != text->size() || port < 0 || port > 65535)
                    throw std::out_of_range("port");
                options.port = port;
            } catch (const std::exception&) {
                // Text without a number and numbers too large for int make stoi throw, so they end
                // here with the same message as a port out of range.
                return {std::nullopt, fmt::format("--port: \"{}\" is not a port number (0 to 65535)", *text)};
            }
        } else if (argument == "--reveal") {
            auto key = value();
            if (!key || key->empty())
                return {std::nullopt, "--reveal needs a key"};
            options.reveal = *key;
        } else {
            return {std::nullopt, fmt::format("unknown argument \"{}\"", argument)};
        }
    }
    return {options, {}};
}

fs::path stateFolder() {
    // A variable that is set but empty counts as unset, and the next choice is tried.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return fs::path(state) / "accounts-pane";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "state" / "accounts-pane";
    return fs::current_path() / ".accounts-pane";
}

fs::path machineFileToUse(const HostOptions& options, const fs::path& demoMachine) {
    if (options.machine)
        return *options.machine;
    const fs::path folder = stateFolder();
    const fs::path copy = folder / "demo-machine.json";
    // An existing copy is kept as it is, so changes made to it last from run to run.
    if (!fs::exists(copy)) {
        fs::create_directories(folder);
        fs::copy_file(demoMachine, copy);
    }
    return copy;
}

} // namespace pane
