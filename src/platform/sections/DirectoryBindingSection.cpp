/*
 * Moves the directory servers, the user and process facts, the per-address tables and the scripted
 * answers between the machine file and the struct. Small helpers read one server and one table of
 * texts. A missing section gives the struct's defaults, and servers keep the file's order. Writing
 * puts out the tables even when empty, but the optional values only when set.
 */
#include "platform/sections/DirectoryBindingSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
ConfiguredServerData readServer(const MachineFileReader& server) {
    ConfiguredServerData data;
    data.name = server.string("name");
    // A server needs only its name in the file; the defaults for type, status and search path
    // repeat the struct's initial values, so change both together.
    data.type = server.integer("type", 1);
    data.status = server.integer("status", 1);
    data.inAuthSearchPath = server.boolean("inAuthSearchPath", true);
    data.uri = server.string("uri", "");
    return data;
}

std::map<std::string, std::string> readTexts(const MachineFileReader& section, const std::string& key) {
    std::map<std::string, std::string> texts;
    // A missing object gives an empty map, so callers need no test of their own.
    if (const auto object = section.object(key)) {
        for (const auto& name : object->keys())
            texts[name] = object->string(name);
    }
    return texts;
}
} // namespace

DirectoryBindingSection DirectoryBindingSection::read(const MachineFileReader& top) {
    DirectoryBindingSection section;
    const auto binding = top.object(key);
    if (!binding)
        return section;
    // The key is looked up first, so a file without servers leaves the list empty and list is not
    // called for it.
    if (binding->find("servers")) {
        const auto count = binding->list("servers").size();
        for (std::size_t index = 0; index < count; ++index)
            section.servers.push_back(readServer(binding->element("servers", index)));
    }
    section.sourceNode = binding->optionalString("sourceNode");
    // Passing the current member as the fallback keeps the struct's initial values as the
    // defaults, here and for the user ID below.
    section.suggestedComputerID = binding->string("suggestedComputerID", section.suggestedComputerID);
    section.effectiveUserID = binding->integer("effectiveUserID", section.effectiveUserID);
    section.serverInstallation = binding->boolean("serverInstallation", false);
    section.endpoints = readTexts(*binding, "endpoints");
    section.pins = readTexts(*binding, "pins");
    if (const auto simulated = binding->object("simulated")) {
        // The answers are kept as raw JSON. Their inner keys are not checked here, so a mistake in
        // one does not show up while the section is read.
        for (const auto& address : simulated->keys())
            section.simulated[address] = simulated->object(address)->value();
    }
    // Zero is a number like any other here; only a missing key means that no error is set.
    if (binding->find("configuredServersError"))
        section.configuredServersError = binding->integer("configuredServersError");
    return section;
}

nlohmann::json DirectoryBindingSection::toJson() const {
    auto list = nlohmann::json::array();
    for (const auto& server : servers) {
        nlohmann::json entry = {{"name", server.name},
                                {"type", server.type},
                                {"status", server.status},
                                {"inAuthSearchPath", server.inAuthSearchPath}};
        // A server without a URI gets no key, while its type and status are written even when they
        // equal the defaults.
        if (!server.uri.empty())
            entry["uri"] = server.uri;
        list.push_back(std::move(entry));
    }
    nlohmann::json json = {{"servers", list},
                           {"suggestedComputerID", suggestedComputerID},
                           {"effectiveUserID", effectiveUserID},
                           {"serverInstallation", serverInstallation},
                           {"endpoints", endpoints},
                           {"pins", pins},
                           {"simulated", simulated}};
    if (sourceNode)
        json["sourceNode"] = *sourceNode;
    if (configuredServersError)
        json["configuredServersError"] = *configuredServersError;
    return json;
}

} // namespace pane
