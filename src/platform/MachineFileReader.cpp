/*
 * Turns JSON fields into typed values, or throws an error that names the file and the field. The
 * typed getters look fields up through find, where missing and null become the same thing, and
 * report problems through fail, which adds the path. Nested objects and list elements get readers
 * of their own with a longer path, so a problem deep in the document still carries its full
 * location. Readers refer to the document without copying it, so it must outlive them.
 */
#include "platform/MachineFileReader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace pane {

using nlohmann::json;

// The message is built first, as the base class is constructed before the members; the strings may
// be moved from only after that. A result looks like "m.json: users[2].uid: missing", without the
// middle part when the field is empty.
MachineFileError::MachineFileError(std::string file, std::string field, const std::string& problem)
    : std::runtime_error(field.empty() ? fmt::format("{}: {}", file, problem)
                                       : fmt::format("{}: {}: {}", file, field, problem)),
      file_(std::move(file)), field_(std::move(field)) {}

MachineFileReader::MachineFileReader(const json& object, std::string path, std::string file)
    : object_(object), path_(std::move(path)), file_(std::move(file)) {
    if (!object_.is_object())
        throw MachineFileError(file_, path_,
                               fmt::format("expected an object, found {}", object_.type_name()));
}

// The top-level reader has an empty path, so its fields carry no leading dot: "users" there, but
// "users[2].uid" in an element.
std::string MachineFileReader::field(const std::string& key) const {
    return path_.empty() ? key : path_ + "." + key;
}

void MachineFileReader::fail(const std::string& key, const std::string& problem) const {
    throw MachineFileError(file_, field(key), problem);
}

const json* MachineFileReader::find(const std::string& key) const {
    auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
}

std::string MachineFileReader::string(const std::string& key, std::optional<std::string> fallback) const {
    const json* value = find(key);
    if (!value) {
        if (fallback)
            return *fallback;
        fail(key, "missing");
    }
    if (!value->is_string())
        fail(key, fmt::format("expected a string, found {}", value->type_name()));
    return value->get<std::string>();
}

std::optional<std::string> MachineFileReader::optionalString(const std::string& key) const {
    if (!find(key))
        return std::nullopt;
    // A second lookup without a fallback is fine, as the field is known to exist. A value of the
    // wrong type still fails; it does not pass for a missing one.
    return string(key);
}

std::int64_t MachineFileReader::integer(const std::string& key, std::optional<std::int64_t> fallback) const {
    const json* value = find(key);
    if (!value) {
        if (fallback)
            return *fallback;
        fail(key, "missing");
    }
    // A number written with a fraction is refused even when it is whole: 501 passes, 501.0 does
    // not.
    if (!value->is_number_integer())
        fail(key, fmt::format("expected an integer, found {}", value->type_name()));
    return value->get<std::int64_t>();
}

std::optional<double> MachineFileReader::optionalNumber(const std::string& key) const {
    const json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        fail(key, fmt::format("expected a number, found {}", value->type_name()));
    return value->get<double>();
}

bool MachineFileReader::boolean(const std::string& key, std::optional<bool> fallback) const {
    const json* value = find(key);
    if (!value) {
        if (fallback)
            return *fallback;
        fail(key, "missing");
    }
    if (!value->is_boolean())
        fail(key, fmt::format("expected true or false, found {}", value->type_name()));
    return value->get<bool>();
}

std::vector<std::string> MachineFileReader::strings(const std::string& key) const {
    const json* value = find(key);
    if (!value)
        return {};
    if (!value->is_array())
        fail(key, fmt::format("expected a list, found {}", value->type_name()));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value->size(); ++i) {
        // The index becomes part of the key, so a number in second place of the first group's
        // members is reported as "groups[0].members[1]".
        if (!(*value)[i].is_string())
            fail(fmt::format("{}[{}]", key, i), "expected a string");
        out.push_back((*value)[i].get<std::string>());
    }
    return out;
}

const json& MachineFileReader::list(const std::string& key) const {
    const json* value = find(key);
    if (!value)
        fail(key, "missing");
    if (!value->is_array())
        fail(key, fmt::format("expected a list, found {}", value->type_name()));
    return *value;
}

std::optional<MachineFileReader> MachineFileReader::object(const std::string& key) const {
    const json* value = find(key);
    if (!value)
        return std::nullopt;
    // The constructor rejects anything but an object, so a list under the key is an error and not
    // "none".
    return MachineFileReader(*value, field(key), file_);
}

MachineFileReader MachineFileReader::element(const std::string& key, std::size_t index) const {
    // The index must be below the list's size, since at() throws the JSON library's own exception,
    // which names neither file nor field.
    return MachineFileReader(list(key).at(index), fmt::format("{}[{}]", field(key), index), file_);
}

std::vector<std::string> MachineFileReader::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : object_.items()) {
        if (!value.is_null())
            out.push_back(key);
    }
    return out;
}

} // namespace pane
