/*
 * Keeps the process-wide machine and checks account names against it. checkNewAccountName() tests
 * the form of a name first and then looks for a clash among the users and groups of the current
 * machine. The machine is handed out as a shared pointer, so a caller keeps the one it got even if
 * setMachine() replaces it meanwhile.
 */
#include "platform/AccountAdministration.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/Machine.h"

namespace pane {

namespace {
// Guards the pointer alone, not the contents of the machine.
std::mutex machineMutex;
std::shared_ptr<Machine>& sharedMachine() {
    static std::shared_ptr<Machine> machine;
    return machine;
}
} // namespace

std::shared_ptr<Machine> AccountAdministration::machine() {
    std::lock_guard lock(machineMutex);
    return sharedMachine();
}

void AccountAdministration::setMachine(std::shared_ptr<Machine> machine) {
    std::lock_guard lock(machineMutex);
    sharedMachine() = std::move(machine);
}

bool AccountAdministration::followsNameRules(const std::string& name) {
    constexpr std::size_t longest = 32;
    if (name.empty() || name.size() > longest)
        return false;
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!lower(name.front()) && name.front() != '_')
        return false;
    for (const char c : name)
        if (!lower(c) && !digit(c) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

AccountAdministration::NameCheck AccountAdministration::checkNewAccountName(const std::string& name) {
    if (!followsNameRules(name))
        return NameCheck::invalid;
    const auto current = machine();
    // With no machine set there is nothing to clash with, so a well-formed name counts as valid.
    if (current && nameInUse(*current, name))
        return NameCheck::taken;
    return NameCheck::valid;
}

std::optional<std::string> AccountAdministration::nameInUse(const Machine& machine, const std::string& name,
                                                            const std::string& exceptGUID) {
    auto same = [&name](const std::string& other) {
        // Given both ends, std::equal returns false for different lengths, so "ann" does not match
        // "anna". The casts keep negative char values out of tolower, which is undefined for them.
        return std::equal(name.begin(), name.end(), other.begin(), other.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    // Users come before groups, and the result is the record's own spelling: asking for "Anna" can
    // return "anna".
    for (const auto& user : machine.users())
        if (user.name && user.guid != exceptGUID && same(*user.name))
            return user.name;
    for (const auto& group : machine.groups())
        if (group.guid != exceptGUID && same(group.name))
            return group.name;
    return std::nullopt;
}

} // namespace pane
