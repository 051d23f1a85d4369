// scale-machine: writes a large machine file for benchmarks and for trying the
// pane by hand (`accounts-pane --machine FILE`).

#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ScaleMachine.h"

namespace {

const char* usage = "usage: scale-machine [--users N] [--groups M] FILE\n"
                    "Writes a machine of N users (default 1000) and M groups (default 100, the\n"
                    "administrators' group among them) to FILE; home folders go in root/ beside it.\n";

// The whole text must be the number: "12x" parses as 12 but stops short of the end and is refused,
// as are an empty text, "0", "-5" and a value too large for int. A refused "0" has already been
// stored in count, so a caller must not go on with it.
bool readCount(const std::string& text, int& count) {
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && rest == end && count >= 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    pane::scale_machine::Options options;
    std::string file;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
        if (argument == "--users" || argument == "--groups") {
            int& count = argument == "--users" ? options.users : options.groups;
            // The bound is tested first, so an option at the very end never reads past the list.
            // The increment consumes the value, which would otherwise be taken for the file on the
            // next round.
            if (i + 1 == arguments.size() || !readCount(arguments[++i], count)) {
                std::cerr << "scale-machine: " << argument << " needs a whole number of at least 1\n"
                          << usage;
                return 2;
            }
        } else if (file.empty() && !argument.starts_with("-")) {
            // Only one file is taken: a second plain word meets a filled name and is refused
            // below, like an unknown option.
            file = argument;
        } else {
            std::cerr << "scale-machine: unexpected \"" << argument << "\"\n" << usage;
            return 2;
        }
    }
    if (file.empty()) {
        std::cerr << "scale-machine: which file?\n" << usage;
        return 2;
    }
    // A failure to build or save exits with 1; mistakes in the arguments exit with 2.
    try {
        pane::scale_machine::make(options)->saveTo(file);
    } catch (const std::exception& error) {
        std::cerr << "scale-machine: " << error.what() << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.users << " users and " << options.groups << " groups to " << file
              << " (every password: " << pane::scale_machine::password << ")\n";
    return 0;
}
