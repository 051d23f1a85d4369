#pragma once
// Every top-level section of the machine file that a service keeps its state
// in, typed, and the sections this program does not know, kept as they came so
// that a save writes them back. A section the file lacks stays absent until a
// service writes it.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sections/ApplicationsSection.h"
#include "platform/sections/AvatarsSection.h"
#include "platform/sections/BootDiskSection.h"
#include "platform/sections/ContactsSection.h"
#include "platform/sections/DirectoryBindingSection.h"
#include "platform/sections/DiscoverySection.h"
#include "platform/sections/DiskEncryptionSection.h"
#include "platform/sections/DiskSection.h"
#include "platform/sections/DisplaySection.h"
#include "platform/sections/FileSharingSection.h"
#include "platform/sections/GuestSection.h"
#include "platform/sections/IdentitiesSection.h"
#include "platform/sections/InterApplicationEventsSection.h"
#include "platform/sections/LoginShellsSection.h"
#include "platform/sections/MenuExtrasSection.h"
#include "platform/sections/NetworkDirectorySection.h"
#include "platform/sections/OpenedApplicationsSection.h"
#include "platform/sections/PreferencesSection.h"
#include "platform/sections/ProcessesSection.h"
#include "platform/sections/SessionsSection.h"
#include "platform/sections/SingleSignOnSection.h"
#include "platform/sections/UserSecuritySection.h"
#include "platform/sections/VolumesSection.h"
#include "platform/sections/WebSharingSection.h"

namespace pane {

class MachineFileReader;

struct MachineSections {
    // A new section is one more type here, with its key, read() and toJson(),
    // and one more instantiation line at the end of MachineSections.cpp.
    // clang-format off
    std::tuple<
        std::optional<ApplicationsSection>,
        std::optional<AvatarsSection>,
        std::optional<BootDiskSection>,
        std::optional<ContactsSection>,
        std::optional<DirectoryBindingSection>,
        std::optional<DiscoverySection>,
        std::optional<DiskEncryptionSection>,
        std::optional<DiskSection>,
        std::optional<DisplaySection>,
        std::optional<FileSharingSection>,
        std::optional<GuestSection>,
        std::optional<IdentitiesSection>,
        std::optional<InterApplicationEventsSection>,
        std::optional<LoginShellsSection>,
        std::optional<MenuExtrasSection>,
        std::optional<NetworkDirectorySection>,
        std::optional<OpenedApplicationsSection>,
        std::optional<PreferencesSection>,
        std::optional<ProcessesSection>,
        std::optional<SessionsSection>,
        std::optional<SingleSignOnSection>,
        std::optional<UserSecuritySection>,
        std::optional<VolumesSection>,
        std::optional<WebSharingSection>>
        known;
    // clang-format on
    nlohmann::json others = nlohmann::json::object();

    template <typename Section> std::optional<Section>& slot() {
        return std::get<std::optional<Section>>(known);
    }
    template <typename Section> const std::optional<Section>& slot() const {
        return std::get<std::optional<Section>>(known);
    }

    // Reads the sections of a machine file's top level; `reserved` are the
    // top-level keys that are not sections (the records and the machine's fields).
    static MachineSections read(const MachineFileReader& top, const std::vector<std::string>& reserved);
    // Adds the present sections and the unknown ones to a document.
    void writeTo(nlohmann::json& document) const;
};

} // namespace pane
