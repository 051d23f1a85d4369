#include "core/SharedPointsManager.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/Localized.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/RecordCalls.h"
#include "platform/SystemServices.h"

namespace pane {

namespace fs = std::filesystem;

namespace {
constexpr const char* guestProtocol = "smb";

std::string publicSharePointName(const UserRecord& user) {
    return localizedFormat("PUBLIC_SHAREPOINT_NAME",
                           "Share name of a user's public folder. Param is the full name.", user.fullName());
}

// The user's "Public" folder, looked at without following a link at its name:
// a machine path when it is a real folder inside the root.
std::optional<std::string> publicFolder(const UserRecord& user) {
    const auto machine = AccountAdministration::machine();
    const auto home = user.homeDirectory();
    if (!machine || home.empty())
        return std::nullopt;
    const auto resolvedHome = machine->resolve(home);
    if (!resolvedHome)
        return std::nullopt;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(*resolvedHome / "Public", error)))
        return std::nullopt;
    return (fs::path(home) / "Public").lexically_normal().string();
}
} // namespace

SharedPointsManager::SharedPointsManager() : mSharePointsListRef(SharedFileList::createSharePointList()) {}

SharedPointsManager::~SharedPointsManager() {
    mSharePointsListRef.reset();
}

void SharedPointsManager::addPublicSharePointForUser(const UserRecord& user) {
    record_calls::note("addPublicSharePointForUser");
    if (!mSharePointsListRef)
        return;
    const auto path = publicFolder(user);
    if (!path)
        return;
    const SharedFileList::Location location{*path, true};
    mSharePointsListRef->insertItemAfterLast(
        location, {{SharedFileList::shareNameProperty, publicSharePointName(user)},
                   {sharingUUIDProperty, user.generatedUID().value_or(std::string())}});
}

std::optional<SharedFileList::Item> SharedPointsManager::sharePointOf(const UserRecord& user) const {
    const auto guid = user.generatedUID();
    if (!guid)
        return std::nullopt;
    for (const auto& item : mSharePointsListRef->snapshot()) {
        const auto tag = mSharePointsListRef->copyItemProperty(item, sharingUUIDProperty);
        if (tag && tag->is_string() && tag->get<std::string>() == *guid)
            return item;
    }
    return std::nullopt;
}

void SharedPointsManager::removePublicSharePointForUser(const UserRecord& user) {
    record_calls::note("removePublicSharePointForUser");
    if (!mSharePointsListRef)
        return;
    const auto item = sharePointOf(user);
    if (!item)
        return;
    if (const auto status = mSharePointsListRef->removeItem(*item))
        std::fprintf(stderr, "### Error:%ld File:%s Line:%i\n", static_cast<long>(status), __FILE__,
                     __LINE__);
}

void SharedPointsManager::updatePublicSharePointNameForUser(const UserRecord& user) {
    record_calls::note("updatePublicSharePointNameForUser");
    if (!mSharePointsListRef)
        return;
    const auto item = sharePointOf(user);
    if (!item)
        return;
    if (const auto status = mSharePointsListRef->setItemProperty(*item, SharedFileList::shareNameProperty,
                                                                 publicSharePointName(user)))
        std::fprintf(stderr, "%d\n", status);
}

bool SharedPointsManager::isKWRGuestAccessEnabled() const {
    return file_sharing::guestAccessEnabled(guestProtocol);
}

void SharedPointsManager::setKWRGuestAccessEnabled(bool enabled) {
    file_sharing::setGuestAccessEnabled(guestProtocol, enabled);
}

void SharedPointsManager::authorizeWith(std::shared_ptr<const Authorization> authorization) {
    if (mSharePointsListRef)
        mSharePointsListRef->setAuthorization(std::move(authorization));
}

} // namespace pane
