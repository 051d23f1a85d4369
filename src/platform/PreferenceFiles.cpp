/*
 * Reads and rewrites JSON preference files, given by machine paths that the machine resolves to
 * host paths. An update reads the whole document, changes one key and replaces the file under a
 * single mutex, so two threads cannot lose each other's change. That mutex is not recursive: code
 * that holds it must call readResolved, not read.
 */
#include "platform/PreferenceFiles.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/AccountAdministration.h"
#include "platform/AtomicFile.h"
#include "platform/Machine.h"

namespace pane::preference_files {

namespace fs = std::filesystem;

namespace {
// One change of a file at a time: each is a read, a change and a replacement.
std::mutex& filesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<fs::path> resolved(const std::string& machinePath) {
    const auto machine = AccountAdministration::machine();
    return machine ? machine->resolve(machinePath) : std::nullopt;
}

nlohmann::json readResolved(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nlohmann::json::object();
    // The last argument turns off parse exceptions. Malformed text gives a discarded value, which
    // is not an object, so it reads as empty, just as a top-level array does.
    auto document = nlohmann::json::parse(in, nullptr, false);
    return document.is_object() ? document : nlohmann::json::object();
}

// A domain name becomes a file name only when it names no folder.
bool isFileName(const std::string& domain) {
    return !domain.empty() && domain != "." && domain != ".." && domain.find('/') == std::string::npos &&
           domain.find('\0') == std::string::npos;
}
} // namespace

std::optional<std::string> storedValuesFile(const std::string& domain) {
    if (domain == loginWindowDomain)
        return std::string(loginWindowFile);
    return std::nullopt;
}

std::optional<std::string> forcedValuesFile(const std::string& domain) {
    if (!isFileName(domain))
        return std::nullopt;
    // For example, "com.example.app" gives "/Library/Managed Preferences/com.example.app.json".
    return std::string(managedPreferencesFolder) + "/" + domain + ".json";
}

nlohmann::json read(const std::string& machinePath) {
    const auto file = resolved(machinePath);
    if (!file)
        return nlohmann::json::object();
    std::lock_guard lock(filesMutex());
    return readResolved(*file);
}

bool update(const std::string& machinePath, const std::string& key,
            const std::optional<nlohmann::json>& value) {
    const auto file = resolved(machinePath);
    if (!file)
        return false;
    std::lock_guard lock(filesMutex());
    auto document = readResolved(*file);
    // None erases the key, and erasing an absent key does no harm. A JSON null is a value and is
    // stored as null.
    if (value)
        document[key] = *value;
    else
        document.erase(key);
    std::error_code error;
    // The added slash keeps out a sibling folder whose name merely begins with the same text.
    const bool profile = machinePath.starts_with(std::string(managedPreferencesFolder) + "/");
    if (document.empty() && profile) {
        // Removing a file that does not exist sets no error, so clearing a key of an absent
        // profile returns true.
        fs::remove(*file, error);
        return !error;
    }
    // The outcome is not tested here; the write that follows decides the result.
    fs::create_directories(file->parent_path(), error);
    try {
        atomic_file::write(*file, document.dump(2) + "\n");
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void prepareSystemFiles() {
    const auto file = resolved(loginWindowFile);
    const auto etc = resolved("/etc");
    std::error_code error;
    // Done before the early return below, so the folder is made even when the login window's file
    // already exists.
    if (etc)
        fs::create_directories(*etc, error);
    if (!file || fs::exists(*file, error))
        return;
    fs::create_directories(file->parent_path(), error);
    std::lock_guard lock(filesMutex());
    try {
        // A failed write is ignored because readResolved treats a missing file as an empty object,
        // which is also what this text parses to.
        atomic_file::write(*file, "{}\n");
    } catch (const std::exception&) {
    }
}

} // namespace pane::preference_files
