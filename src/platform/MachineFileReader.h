#pragma once
// Reads the typed fields of one object of a machine file. A bad field stops the
// load with a MachineFileError that names the file and the field's path
// ("users[2].uid", "fileSharing.guestAccess.smb"). A null counts as missing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/MachineFileError.h"

namespace pane {

class MachineFileReader {
public:
    // `object` must be a JSON object (the error names `path` otherwise) and
    // must outlive the reader.
    MachineFileReader(const nlohmann::json& object, std::string path, std::string file);

    // The path of a field of this object, for messages.
    std::string field(const std::string& key) const;
    [[noreturn]] void fail(const std::string& key, const std::string& problem) const;
    const nlohmann::json* find(const std::string& key) const;

    // Without a fallback a missing field is an error.
    std::string string(const std::string& key, std::optional<std::string> fallback = std::nullopt) const;
    std::optional<std::string> optionalString(const std::string& key) const;
    std::int64_t integer(const std::string& key, std::optional<std::int64_t> fallback = std::nullopt) const;
    std::optional<double> optionalNumber(const std::string& key) const;
    bool boolean(const std::string& key, std::optional<bool> fallback = std::nullopt) const;
    std::vector<std::string> strings(const std::string& key) const;
    const nlohmann::json& list(const std::string& key) const;
    // The object under `key`; none when it is missing.
    std::optional<MachineFileReader> object(const std::string& key) const;
    // The object at `index` of the list under `key`.
    MachineFileReader element(const std::string& key, std::size_t index) const;

    // The keys of this object that are not null, in order.
    std::vector<std::string> keys() const;
    const nlohmann::json& value() const { return object_; }

private:
    const nlohmann::json& object_;
    std::string path_;
    std::string file_;
};

} // namespace pane
