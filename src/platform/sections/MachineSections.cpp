/*
 * Splits the machine file's top level into typed sections and untouched leftovers, joins them
 * again for a save, and gives the program locked access to the typed ones through Machine. Reading
 * and writing both walk the tuple of section types, so a type added there is handled by both. The
 * methods that change a section do so under the mutex and announce it after releasing their lock.
 */
#include "platform/sections/MachineSections.h"

#include <algorithm>

#include "platform/Machine.h"
#include "platform/MachineFileReader.h"

namespace pane {

MachineSections MachineSections::read(const MachineFileReader& top,
                                      const std::vector<std::string>& reserved) {
    MachineSections sections;
    std::vector<std::string> knownKeys = reserved;
    std::apply(
        [&](auto&... slots) {
            const auto readOne = [&](auto& slot) {
                using Section = typename std::remove_reference_t<decltype(slot)>::value_type;
                // The key is recorded even when the file lacks the section, so the list is
                // complete before the leftovers are picked out below.
                knownKeys.emplace_back(Section::key);
                // A present key fills the slot even if its values equal the defaults; an absent
                // one leaves it empty, and writeTo() then adds nothing for it.
                if (top.find(Section::key))
                    slot = Section::read(top);
            };
            (readOne(slots), ...);
        },
        sections.known);
    for (const auto& [key, value] : top.value().items()) {
        if (std::find(knownKeys.begin(), knownKeys.end(), key) == knownKeys.end())
            sections.others[key] = value;
    }
    return sections;
}

void MachineSections::writeTo(nlohmann::json& document) const {
    // The leftovers go in first, so a typed section would win if both held the same key.
    for (const auto& [key, value] : others.items())
        document[key] = value;
    std::apply(
        [&](const auto&... slots) {
            const auto writeOne = [&](const auto& slot) {
                using Section = typename std::remove_reference_t<decltype(slot)>::value_type;
                if (slot)
                    document[Section::key] = slot->toJson();
            };
            (writeOne(slots), ...);
        },
        known);
}

// Returns a copy made under the lock, so the caller can keep it while other threads change the
// section.
template <typename Section> std::optional<Section> Machine::section() const {
    std::lock_guard lock(mutex_);
    return sections_->slot<Section>();
}

// Lends the section without copying it. The pointer is null for an absent section and must not be
// kept after the callback returns, since the lock protects it only until then.
template <typename Section> void Machine::readSection(const std::function<void(const Section*)>& read) const {
    std::lock_guard lock(mutex_);
    const auto& slot = sections_->slot<Section>();
    read(slot ? &*slot : nullptr);
}

// Replaces the section, or creates it if absent. The inner block ends the lock before tell() is
// called.
template <typename Section> void Machine::setSection(Section value) {
    {
        std::lock_guard lock(mutex_);
        sections_->slot<Section>() = std::move(value);
    }
    tell({MachineChange::Kind::sectionChanged, 0});
}

// Edits the section in place under one lock, so no other change can slip in between, as it could
// between section() and setSection(). An absent section is first created with its defaults and
// stays present even if the callback alters nothing. If the callback throws, nothing is announced.
template <typename Section> void Machine::updateSection(const std::function<void(Section&)>& change) {
    {
        std::lock_guard lock(mutex_);
        auto& slot = sections_->slot<Section>();
        if (!slot)
            slot.emplace();
        change(*slot);
    }
    tell({MachineChange::Kind::sectionChanged, 0});
}

// Unlike setSection(), this accepts an empty optional, which removes the section; a value taken
// earlier with section() can thus be put back, absence included.
template <typename Section> void Machine::restoreSection(std::optional<Section> value) {
    {
        std::lock_guard lock(mutex_);
        sections_->slot<Section>() = std::move(value);
    }
    tell({MachineChange::Kind::sectionChanged, 0});
}

// The template bodies are in this source file, so other source files can link only against the
// section types instantiated here.
#define PANE_MACHINE_SECTION(Section)                                                                        \
    template std::optional<Section> Machine::section<Section>() const;                                       \
    template void Machine::readSection<Section>(const std::function<void(const Section*)>&) const;           \
    template void Machine::setSection<Section>(Section);                                                     \
    template void Machine::updateSection<Section>(const std::function<void(Section&)>&);                     \
    template void Machine::restoreSection<Section>(std::optional<Section>);

PANE_MACHINE_SECTION(ApplicationsSection)
PANE_MACHINE_SECTION(AvatarsSection)
PANE_MACHINE_SECTION(BootDiskSection)
PANE_MACHINE_SECTION(ContactsSection)
PANE_MACHINE_SECTION(DirectoryBindingSection)
PANE_MACHINE_SECTION(DiscoverySection)
PANE_MACHINE_SECTION(DiskEncryptionSection)
PANE_MACHINE_SECTION(DiskSection)
PANE_MACHINE_SECTION(DisplaySection)
PANE_MACHINE_SECTION(FileSharingSection)
PANE_MACHINE_SECTION(GuestSection)
PANE_MACHINE_SECTION(IdentitiesSection)
PANE_MACHINE_SECTION(InterApplicationEventsSection)
PANE_MACHINE_SECTION(LoginShellsSection)
PANE_MACHINE_SECTION(MenuExtrasSection)
PANE_MACHINE_SECTION(NetworkDirectorySection)
PANE_MACHINE_SECTION(OpenedApplicationsSection)
PANE_MACHINE_SECTION(PreferencesSection)
PANE_MACHINE_SECTION(ProcessesSection)
PANE_MACHINE_SECTION(SessionsSection)
PANE_MACHINE_SECTION(SingleSignOnSection)
PANE_MACHINE_SECTION(UserSecuritySection)
PANE_MACHINE_SECTION(VolumesSection)
PANE_MACHINE_SECTION(WebSharingSection)

} // namespace pane
