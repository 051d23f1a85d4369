#pragma once
// The account-administration service: which machine its class-level record
// lookups read. The program sets it once after loading the machine; tests set
// their own and clear it afterwards.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pane {

class Authorization;
class Machine;

class AccountAdministration {
public:
    // The machine in use, or none before one is set. Safe from any thread.
    static std::shared_ptr<Machine> machine();
    static void setMachine(std::shared_ptr<Machine> machine);

    // The name rules of a new user or group: lower-case letters, digits, "_",
    // "-" and ".", beginning with a letter or "_", at most 32 characters, and
    // not the name of a user or group of the machine in use, case ignored.
    enum class NameCheck { valid, invalid, taken };
    static NameCheck checkNewAccountName(const std::string& name);
    // The rules alone, without looking at any machine.
    static bool followsNameRules(const std::string& name);
    // The name of a user or group of `machine` that equals `name` when case is
    // ignored (home folders named alike would collide), leaving out the record
    // `exceptGUID`; none when the name is free.
    static std::optional<std::string> nameInUse(const Machine& machine, const std::string& name,
                                                const std::string& exceptGUID = {});

    // The full-name rule (a user's full name, a group's real name): any text,
    // the empty one included, of at most 255 bytes, without control characters
    // and without ":" (the directory's field separator).
    static constexpr std::size_t maxFullNameBytes = 255;
    static bool isValidFullName(std::string_view name);

    // Advanced attributes.
    // The typing check of a short name: letters, digits, "_", "-" and ".",
    // not beginning with "-", at most 255 bytes. The empty text passes (a
    // cleared field), and so does a group ID in decimal.
    static bool isValidUnixName(const std::string& name);
    // Tests put their own check in place; none puts the rule back.
    using NameCheckFunction = std::function<bool(const std::string&)>;
    static void setNameChecksForTesting(NameCheckFunction unixName);
    // The authorization the records' advanced writes are made with: the one the
    // shared authentication configuration holds; none refuses every write.
    static std::shared_ptr<Authorization> writeAuthorization();
    static void setWriteAuthorization(std::shared_ptr<Authorization> authorization);
};

} // namespace pane
