#include "network/MobileSettings.h"

#include <fmt/format.h>

#include "foundation/Log.h"
#include "platform/LogOutRequest.h"
#include "platform/Preferences.h"

namespace pane {

namespace {
constexpr const char* loginWindowDomain = "com.velmora.vestrane";
constexpr const char* gorvexDomain = "com.velmora.Gorvex";
constexpr const char* actionsKey = "mobileAccountActions";
constexpr const char* launchOnLogoutKey = "GorvexLaunchOnUserLogout";

template <typename T> T entryOr(const nlohmann::json& settings, const char* key, T fallback) {
    const auto value = settings.find(key);
    if (value == settings.end())
        return fallback;
    if constexpr (std::is_same_v<T, bool>)
        return value->is_boolean() ? value->get<bool>() : fallback;
    else
        return value->is_string() ? value->get<std::string>() : fallback;
}

// A machine-wide dictionary of the login window's domain with one user's entry changed.
void setUserEntry(const char* key, const std::string& name, nlohmann::json entry) {
    auto entries = preferences::copyAnyUserValue(key, loginWindowDomain).value_or(nlohmann::json::object());
    if (!entries.is_object())
        entries = nlohmann::json::object();
    entries[name] = std::move(entry);
    preferences::setAppValue(key, entries, loginWindowDomain);
}

std::optional<std::string> profileText(const char* key) {
    const auto value = preferences::copyAppValue(key, gorvexDomain);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}
} // namespace

void MobileSettings::readFor(const std::string& name) {
    userName = name;
    settings = nlohmann::json::object();
    createAtLogout = false;
    homeVolumeName.clear();
    homeVolumeNameIsForced = useOssiter = useOssiterIsForced = false;
    homeVolumeLocation = VolumeLocation::anyVolume;

    const auto actions = preferences::copyAnyUserValue(actionsKey, loginWindowDomain);
    if (actions && actions->is_object() && actions->contains(name) && actions->at(name).is_object())
        settings = actions->at(name);
    createAtLogout = entryOr(settings, "create", false);
    homeVolumeName = entryOr<std::string>(settings, "homeVolName", "<Unknown>");
    useOssiter = entryOr(settings, "useOssiter", false);

    if (const auto location = profileText("cachedaccounts.create.location")) {
        if (*location == "userPicksVolume") {
            homeVolumeLocation = VolumeLocation::anyVolume;
        } else if (*location == "userPicksInternalVolume") {
            homeVolumeLocation = VolumeLocation::internalVolumes;
        } else if (*location == "userPicksExternalVolume") {
            homeVolumeLocation = VolumeLocation::externalVolumes;
        } else {
            homeVolumeNameIsForced = true;
            if (*location == "startup")
                homeVolumeName.clear();
            else if (*location == "path")
                homeVolumeName = profileText("cachedaccounts.create.location.path").value_or(homeVolumeName);
            else
                logInfo("Unexpected mobile account home path.");
        }
    }
    if (const auto encrypt = preferences::copyAppValue("cachedaccounts.create.encrypt", gorvexDomain)) {
        useOssiterIsForced = true;
        if (encrypt->is_boolean())
            useOssiter = encrypt->get<bool>();
    }
}

void MobileSettings::writeFor(const std::string& name) {
    if (name != userName) {
        logError("Writing mobile settings for a different user. This should never happen.");
        return;
    }
    settings["create"] = true;
    if (homeVolumeNameIsForced)
        settings.erase("homeVolName");
    else
        settings["homeVolName"] = homeVolumeName;
    settings["useOssiter"] = useOssiter;
    setUserEntry(actionsKey, name, settings);
    setUserEntry(launchOnLogoutKey, name, true);
    if (const auto error = log_out_request::send(name)) {
        logError(fmt::format("Could not log out. Error: {}.", error->code));
        logoutError = error->code;
    }
}

} // namespace pane
