// The simulated backend: answers from the scripts of the machine's
// "directoryBinding" section, on the service's threads, after the scripted
// latency; and what every successful change does to the machine.

#include <nlohmann/json.hpp>

#include "foundation/Base64.h"
#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/DirectoryBindingBackends.h"
#include "platform/Machine.h"
#include "platform/ProcessInfo.h"
#include "platform/SearchPolicyTrigger.h"
#include "platform/sections/DirectoryBindingSection.h"

namespace pane::binding_backends {

namespace {

// These names are also the keys under which a script is looked up in the section, so changing one
// would detach existing scripts from their requests.
const char* kindName(BindingRequest::Kind kind) {
    switch (kind) {
    case BindingRequest::Kind::serverInfo:
        return "serverInfo";
    case BindingRequest::Kind::bind:
        return "bind";
    case BindingRequest::Kind::add:
        return "add";
    case BindingRequest::Kind::remove:
        return "remove";
    case BindingRequest::Kind::unbind:
        return "unbind";
    }
    return "";
}

bool activeDirectoryRequest(BindingRequest::Kind kind) {
    return kind == BindingRequest::Kind::bind || kind == BindingRequest::Kind::unbind;
}

// Converts one scripted result. Anything without a matching form, such as a fraction, null or data
// that is not valid base64, becomes an empty value, so the entries after it keep their positions.
BindingValue valueOf(const nlohmann::json& entry) {
    if (entry.is_boolean())
        return entry.get<bool>();
    if (entry.is_number_integer())
        return entry.get<std::int64_t>();
    if (entry.is_string())
        return entry.get<std::string>();
    // Data is written as {"data": "<base64>"}.
    if (entry.is_object() && entry.contains("data") && entry["data"].is_string()) {
        if (auto bytes = base64::decode(entry["data"].get<std::string>()))
            return *bytes;
    }
    return std::monostate{};
}

// An unbind names no domain: the one the computer is bound to answers it.
std::string scriptKey(const DirectoryBindingSection& section, const BindingRequest& request) {
    if (request.kind() != BindingRequest::Kind::unbind)
        return request.address();
    for (const auto& server : section.servers) {
        // Type 2 is what recordSuccess stores for a bind, so this finds the server that an earlier
        // bind left behind.
        if (server.type == 2)
            return server.name;
    }
    return {};
}

// The script of this request, taking the next code of a list of codes.
nlohmann::json takeScript(const BindingRequest& request) {
    auto machine = AccountAdministration::machine();
    // Starting from an empty object lets the callers use value() with defaults, which throws on a
    // JSON null.
    nlohmann::json script = nlohmann::json::object();
    if (!machine)
        return script;
    // Copies the request's entry into script and replaces a list of codes by its first. The result
    // says whether the section changed, which tells the code below if the machine needs an update.
    const auto take = [&](DirectoryBindingSection& section) {
        const auto scripted = section.simulated.find(scriptKey(section, request));
        if (scripted == section.simulated.end() || !scripted->second.contains(kindName(request.kind())))
            return false;
        auto& entry = scripted->second[kindName(request.kind())];
        script = entry;
        if (!entry.contains("code") || !entry["code"].is_array() || entry["code"].empty())
            return false;
        script["code"] = entry["code"][0];
        // The last code of a list is kept and repeats. With [7, 0] the first request gets 7 and
        // leaves [0]; later requests get 0.
        if (entry["code"].size() < 2)
            return false;
        entry["code"].erase(entry["code"].begin());
        return true;
    };
    // Only a list of codes changes the machine: its first code is used up.
    auto section = machine->section<DirectoryBindingSection>().value_or(DirectoryBindingSection{});
    // The first call works on a copy, to learn whether a code would be used up. The second repeats
    // it on the current section and fills script again, so the code answered is the one removed
    // there.
    if (take(section))
        machine->updateSection<DirectoryBindingSection>(
            [&](DirectoryBindingSection& current) { take(current); });
    return script;
}

void answer(const BindingRequestRef& request, const nlohmann::json& script) {
    // The request may have ended during the scripted latency; reporting or recording then would
    // act on a finished request.
    if (request->ended())
        return;
    if (script.contains("progress") && script["progress"].is_array()) {
        for (const auto& step : script["progress"]) {
            // A step is a pair such as [0.5, "Binding"]. Steps of another shape are skipped and
            // the rest still reported.
            if (step.is_array() && step.size() == 2 && step[0].is_number() && step[1].is_string())
                request->reportProgress(step[0].get<double>(), step[1].get<std::string>());
        }
    }
    // A script without a code counts as success, so an empty script does too.
    const auto code = script.value("code", std::int64_t{0});
    if (code != 0) {
        request->fail({code, script.value("description", defaultDescription(code))});
        return;
    }
    if (request->kind() == BindingRequest::Kind::serverInfo) {
        // Three cases: no "results" gives the standard three values, a list is converted entry by
        // entry, and anything else, such as null, finishes the request with no results at all.
        std::optional<std::vector<BindingValue>> results;
        if (!script.contains("results")) {
            results = std::vector<BindingValue>{false, std::string(), BindingBytes{}};
        } else if (script["results"].is_array()) {
            results.emplace();
            for (const auto& entry : script["results"])
                results->push_back(valueOf(entry));
        }
        request->finish(std::move(results));
        return;
    }
    // The section is updated before the request finishes, so the new configuration is in place
    // when completion is reported. Failures and serverInfo requests have returned above and change
    // no server entry.
    recordSuccess(*request);
    request->finish();
}

} // namespace

// Both backends take their error text from here. A script may replace it with its own description,
// and codes not listed, such as shifted LDAP results, get the general sentence.
std::string defaultDescription(std::int64_t code) {
    switch (code) {
    case binding_code::credentialsCannotChangeRecord:
    case binding_code::credentialsCannotOverwrite:
        return "The credentials may not change the computer record.";
    case binding_code::recordExists:
        return "A computer record with this name already exists.";
    case binding_code::authenticationFailed:
        return "Authentication with the directory server failed.";
    case binding_code::notAuthorized:
        return "The request needs an administrator’s authorization.";
    case binding_code::cancelled:
        return "The request was cancelled.";
    case binding_code::authBindingOffered:
        return "The server offers authenticated binding.";
    case binding_code::authBindingRequired:
        return "The server requires authenticated binding.";
    case binding_code::noSSL:
        return "The server offers no secure connection.";
    case binding_code::serverUnreachable:
        return "The directory server could not be reached.";
    default:
        return "The directory server request failed.";
    }
}

// Active Directory requests have no LDAP path and are taken here even without a script, in which
// case they succeed at once. Other kinds come here only if the section has a script entry for
// their address.
bool isSimulated(const BindingRequest& request) {
    if (activeDirectoryRequest(request.kind()))
        return true;
    auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DirectoryBindingSection>() : std::nullopt;
    return section && section->simulated.contains(request.address());
}

void runSimulated(const BindingRequestRef& request) {
    const auto script = takeScript(*request);
    const double latency = script.value("latency", 0.0);
    // The request and the script are captured by copy because this function returns before the
    // delay is over. With no latency the answer is given directly on the calling thread.
    if (latency > 0)
        Scheduler::global(Priority::userInitiated).asyncAfter(latency, [request, script] {
            answer(request, script);
        });
    else
        answer(request, script);
}

// The entry point for both backends: it checks the authorization first, so that a refused request
// reaches neither a script nor a server.
void run(const BindingRequestRef& request) {
    const auto kind = request->kind();
    const auto options = request->options();
    // Only an add or a bind by the root user goes without an authorization.
    const bool rootAdd = (kind == BindingRequest::Kind::add || kind == BindingRequest::Kind::bind) &&
                         process_info::effectiveUserID() == 0;
    if (kind != BindingRequest::Kind::serverInfo && !rootAdd &&
        (!options.authorization || !options.authorization->hasReference())) {
        request->fail({binding_code::notAuthorized, defaultDescription(binding_code::notAuthorized)});
        return;
    }
    if (isSimulated(*request))
        runSimulated(request);
    else
        runLdap(request);
}

// Applies a successful change to the machine's section for either backend. Without a machine there
// is nothing to record and no notification is sent.
void recordSuccess(const BindingRequest& request, const std::string& uri,
                   const std::optional<std::string>& pin) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    const auto options = request.options();
    machine->updateSection<DirectoryBindingSection>([&](DirectoryBindingSection& section) {
        auto& servers = section.servers;
        switch (request.kind()) {
        case BindingRequest::Kind::add:
        case BindingRequest::Kind::bind: {
            const bool add = request.kind() == BindingRequest::Kind::add;
            const auto name = request.address();
            // Dropping the old entry first keeps one entry per name, so adding a server again
            // replaces it and moves it to the end of the list.
            std::erase_if(servers, [&](const auto& server) { return server.name == name; });
            servers.push_back({name, add ? 1 : 2, 1, true, uri});
            // An existing pin is overwritten only when a new one is given; an add without a
            // certificate keeps the old one.
            if (pin)
                section.pins[name] = *pin;
            break;
        }
        case BindingRequest::Kind::remove:
            // A remove goes by the server name in the options, not by the request's address. The
            // pin goes with the server, so a later add starts without it.
            std::erase_if(servers, [&](const auto& server) { return server.name == options.serverName; });
            section.pins.erase(options.serverName);
            break;
        case BindingRequest::Kind::unbind:
            // An unbind names no server, so all entries of the bind type are dropped; those made
            // by an add stay.
            std::erase_if(servers, [](const auto& server) { return server.type == 2; });
            break;
        case BindingRequest::Kind::serverInfo:
            break;
        }
    });
    // Sent after the section is updated, so that whoever reacts to it reads the new server list.
    SearchPolicyTrigger::searchPolicyChanged();
}

} // namespace pane::binding_backends
