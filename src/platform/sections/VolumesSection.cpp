/*
 * Turns the section into structs and back. read() takes the mounted volumes, the session flag, the
 * system controls and the bundles independently, and hands each mounted entry to readVolume;
 * toJson() passes each volume through volumeJson. Values that may be unknown stay optional all the
 * way, which keeps absent apart from false or zero.
 */
#include "platform/sections/VolumesSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
// Asks find first so that a missing key is not mistaken for false: without "removable" the result
// is empty, with "removable": false it holds false.
std::optional<bool> optionalBoolean(const MachineFileReader& reader, const char* key) {
    if (!reader.find(key))
        return std::nullopt;
    return reader.boolean(key);
}

// The same distinction for numbers: a "freeBytes" of 0 means no space left, a missing one that the
// size is unknown.
std::optional<std::int64_t> optionalInteger(const MachineFileReader& reader, const char* key) {
    if (!reader.find(key))
        return std::nullopt;
    return reader.integer(key);
}

VolumesSection::Volume readVolume(const MachineFileReader& reader) {
    VolumesSection::Volume volume;
    // The path is read without a default. An entry with nothing else becomes a visible, writable,
    // internal volume that has a disk, with its optional fields empty.
    volume.mountPath = reader.string("mountPath");
    volume.name = reader.optionalString("name");
    volume.local = optionalBoolean(reader, "local");
    volume.localityError = reader.optionalString("localityError");
    volume.hidden = reader.boolean("hidden", false);
    volume.hasDisk = reader.boolean("hasDisk", true);
    volume.writable = reader.boolean("writable", true);
    volume.network = reader.boolean("network", false);
    volume.kind = reader.optionalString("kind");
    volume.deviceProtocol = reader.optionalString("deviceProtocol");
    volume.internal = reader.boolean("internal", true);
    volume.removable = optionalBoolean(reader, "removable");
    volume.bsdUnit = optionalInteger(reader, "bsdUnit");
    // The icon is there as a whole or not at all: once the object exists, both of its strings are
    // read without a default.
    if (const auto icon = reader.object("mediaIcon"))
        volume.mediaIcon =
            VolumesSection::MediaIcon{icon->string("bundleIdentifier"), icon->string("resourceFile")};
    volume.freeBytes = optionalInteger(reader, "freeBytes");
    return volume;
}

// Writes no key for an empty optional, so that the find checks above see it as absent when the
// file is read again.
template <typename T> void putOptional(nlohmann::json& out, const char* key, const std::optional<T>& value) {
    if (value)
        out[key] = *value;
}

nlohmann::json volumeJson(const VolumesSection::Volume& volume) {
    nlohmann::json out{{"mountPath", volume.mountPath}, {"hidden", volume.hidden},
                       {"hasDisk", volume.hasDisk},     {"writable", volume.writable},
                       {"network", volume.network},     {"internal", volume.internal}};
    putOptional(out, "name", volume.name);
    putOptional(out, "local", volume.local);
    putOptional(out, "localityError", volume.localityError);
    putOptional(out, "kind", volume.kind);
    putOptional(out, "deviceProtocol", volume.deviceProtocol);
    putOptional(out, "removable", volume.removable);
    putOptional(out, "bsdUnit", volume.bsdUnit);
    putOptional(out, "freeBytes", volume.freeBytes);
    if (volume.mediaIcon)
        out["mediaIcon"] = {{"bundleIdentifier", volume.mediaIcon->bundleIdentifier},
                            {"resourceFile", volume.mediaIcon->resourceFile}};
    return out;
}
} // namespace

VolumesSection VolumesSection::read(const MachineFileReader& top) {
    VolumesSection section;
    const auto volumes = top.object(key);
    if (!volumes)
        return section;
    if (volumes->find("mounted")) {
        const auto& list = volumes->list("mounted");
        // Goes by index because element() gives a reader for one entry, while list() holds plain
        // JSON values. File order is kept.
        for (std::size_t index = 0; index < list.size(); ++index)
            section.mounted.push_back(readVolume(volumes->element("mounted", index)));
    }
    section.sessionFails = volumes->boolean("sessionFails", false);
    if (const auto controls = volumes->object("systemControls")) {
        for (const auto& name : controls->keys())
            section.systemControls[name] = controls->integer(name);
    }
    if (const auto bundles = volumes->object("bundles")) {
        for (const auto& identifier : bundles->keys())
            section.bundles[identifier] = bundles->string(identifier);
    }
    return section;
}

nlohmann::json VolumesSection::toJson() const {
    // An explicit array, so that no volumes writes [] and not null.
    auto list = nlohmann::json::array();
    for (const auto& volume : mounted)
        list.push_back(volumeJson(volume));
    return {{"mounted", list},
            {"sessionFails", sessionFails},
            {"systemControls", systemControls},
            {"bundles", bundles}};
}

} // namespace pane
