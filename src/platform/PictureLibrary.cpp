/*
 * Builds the list of user pictures from a folder on the simulated disk. pictures resolves the
 * folder through the machine, has fill create it with drawn PNG files if it is absent, then reads
 * the files with a picture extension. Nothing is cached, so each call reads the folder again.
 */
#include "platform/PictureLibrary.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::picture_library {

namespace {
namespace fs = std::filesystem;

struct Drawn {
    const char* name;
    std::uint32_t rgb;
};
constexpr std::array<Drawn, 6> drawnPictures{{{"Sky", 0x3B82C4},
                                              {"Leaf", 0x3E9B4F},
                                              {"Sun", 0xE0A526},
                                              {"Plum", 0x8A4FA8},
                                              {"Coral", 0xD9644A},
                                              {"Slate", 0x5B6770}}};
constexpr int drawnSide = 512;

void fill(const fs::path& where) {
    std::error_code error;
    // create_directories returns true only when it made the folder, so pictures are written only
    // into a new one. An existing folder is left alone, even if it is empty.
    if (fs::exists(where, error) || !fs::create_directories(where, error))
        return;
    for (const auto& picture : drawnPictures) {
        const auto bytes = images::drawnPicture(picture.rgb, drawnSide);
        std::ofstream out(where / (std::string(picture.name) + ".png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

bool isPictureName(const fs::path& file) {
    const auto extension = file.extension().string();
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}
} // namespace

std::vector<Picture> pictures() {
    std::vector<Picture> out;
    const auto machine = AccountAdministration::machine();
    const auto where = machine ? machine->resolve(folder) : std::nullopt;
    if (!where)
        return out;
    fill(*where);
    std::error_code error;
    // The error_code overloads do not throw. A failure to open or advance ends the loop, and the
    // pictures gathered so far are still returned.
    for (fs::directory_iterator entry(*where, error), end; !error && entry != end; entry.increment(error)) {
        const auto& file = entry->path();
        if (!isPictureName(file))
            continue;
        // Built from the machine's folder, not the resolved host path: "Sky.png" becomes
        // "/Library/User Pictures/Sky.png".
        const std::string machinePath = std::string(folder) + "/" + file.filename().string();
        auto bytes = images::readPictureFile(machinePath);
        if (bytes)
            out.push_back({file.stem().string(), machinePath, std::move(*bytes)});
    }
    // Directory order is unspecified, so the list is sorted. The comparison is by character code,
    // which puts "Zoo" before "apple".
    std::sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) { return a.name < b.name; });
    return out;
}

} // namespace pane::picture_library
