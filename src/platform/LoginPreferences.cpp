/*
 * Keeps the automatic login user as an app preference and that user's password as an obscured file
 * under the machine's root, next to a random key in a file of its own. Both setters go through
 * write, which needs a held administrator authorization, stores or removes the password, then sets
 * the name, and journals the outcome. Reading reverses the path: storedPassword loads the file and
 * the key and undoes the XOR. One LoginPreferences object is shared per machine, behind the mutex
 * in Shared.
 */
#include "platform/LoginPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "foundation/SharedInstance.h"
#include "platform/AccountAdministration.h"
#include "platform/AtomicFile.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/Authorization.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"
#include "platform/Preferences.h"

namespace pane {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t keyLength = 32;
// The platform pads the obscured password to whole blocks of this many bytes.
constexpr std::size_t blockLength = 12;

// The machine is held weakly, so this process-wide state does not keep a replaced machine alive.
struct Shared {
    std::mutex mutex;
    std::weak_ptr<Machine> machine;
    std::shared_ptr<LoginPreferences> object;
    bool unavailable = false;
};
Shared& shared() {
    static Shared state;
    return state;
}
void resetShared() {
    std::lock_guard lock(shared().mutex);
    shared().object.reset();
    shared().machine.reset();
    shared().unavailable = false;
}
const SharedStateReset resetsWithInstances(&resetShared);

PlatformError fileError(const std::string& what) {
    return {directory_status::saveFailed, "The automatic login password could not be " + what + "."};
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes owner-only: the file is made 0600 before anything is in it.
bool writeOwnerOnly(const fs::path& file, const std::string& bytes) {
    // The error is not looked at: if the directory could not be made, the open below fails and
    // reports it.
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (made < 0)
        return false;
    ::close(made);
    // The mode given to open applies only when it creates the file, so a file that already existed
    // has its permissions narrowed here.
    if (::chmod(file.c_str(), S_IRUSR | S_IWUSR) != 0)
        return false;
    try {
        atomic_file::write(file, bytes);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// This machine's key, made at random the first time it is needed.
std::optional<std::string> machineKey(const Machine& machine, bool create) {
    const auto file = machine.resolve(LoginPreferences::keyFile);
    if (!file)
        return std::nullopt;
    // A file of any other length counts as no key: it is replaced when `create` is true and
    // answered with none otherwise.
    if (auto existing = readFile(*file); existing && existing->size() == keyLength)
        return existing;
    if (!create)
        return std::nullopt;
    std::random_device random;
    std::string key(keyLength, '\0');
    for (auto& byte : key)
        byte = static_cast<char>(random() & 0xFF);
    if (!writeOwnerOnly(*file, key))
        return std::nullopt;
    return key;
}

// XORs the bytes with the key in place.
void applyKey(std::string& bytes, const std::string& key) {
    // XOR undoes itself, so the same call obscures and restores. The key repeats, byte 32 using
    // key byte 0 again, and must not be empty, because the index is taken modulo its size.
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>(bytes[index] ^ key[index % key.size()]);
}

// Hands the bytes to a Secret and overwrites the working copy, so no clear
// byte outlives the call.
Secret keepSecret(std::string& bytes) {
    Secret kept(bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
    return kept;
}

// Padded to whole blocks, then XORed with the key.
Secret obscure(const Secret& text, const std::string& key) {
    // The added 1 means that at least one zero byte follows the text, which unobscure needs to
    // find its end: 5 bytes become 12, 12 become 24, and an empty password becomes 12.
    const std::size_t padded = (text.size() / blockLength + 1) * blockLength;
    std::string bytes;
    bytes.reserve(padded); // so that no reallocation leaves a clear copy behind
    bytes.assign(text.reveal());
    bytes.resize(padded, '\0');
    applyKey(bytes, key);
    return keepSecret(bytes);
}

// Takes its own copy of the bytes, which is decoded in place and then zeroed.
Secret unobscure(std::string bytes, const std::string& key) {
    applyKey(bytes, key);
    // The first zero byte is where the padding starts; if there is none, find gives npos and
    // substr takes the whole text.
    const auto end = bytes.find('\0');
    std::string clear = bytes.substr(0, end);
    std::fill(bytes.begin(), bytes.end(), '\0');
    return keepSecret(clear);
}

std::optional<PlatformError> storePassword(const Machine& machine, const std::optional<Secret>& password) {
    const auto file = machine.resolve(LoginPreferences::passwordFile);
    if (!file)
        return fileError("stored");
    if (!password) {
        std::error_code error;
        // Removing a file that does not exist is no error, so clearing a password that was never
        // stored succeeds.
        fs::remove(*file, error);
        return error ? std::optional<PlatformError>(fileError("removed")) : std::nullopt;
    }
    // Storing may create the key. storedPassword passes false instead, since a fresh key could not
    // decode a file written with another one.
    const auto key = machineKey(machine, true);
    if (!key)
        return fileError("stored");
    const Secret obscured = obscure(*password, *key);
    if (!writeOwnerOnly(*file, obscured.reveal()))
        return fileError("stored");
    return std::nullopt;
}
} // namespace

std::shared_ptr<LoginPreferences> LoginPreferences::sharedLoginPrefs() {
    auto machine = AccountAdministration::machine();
    std::lock_guard lock(shared().mutex);
    if (shared().unavailable || !machine)
        return nullptr;
    // A new object is made on first use and whenever the current machine is not the one
    // remembered; if that one is gone, lock() gives null and the comparison fails as well.
    if (!shared().object || shared().machine.lock() != machine) {
        shared().machine = machine;
        shared().object = std::make_shared<LoginPreferences>(machine);
    }
    return shared().object;
}

void LoginPreferences::setUnavailableForTesting(bool unavailable) {
    std::lock_guard lock(shared().mutex);
    shared().unavailable = unavailable;
}

std::optional<std::string> LoginPreferences::automaticLoginUser() const {
    const auto value = preferences::copyAppValue(userNameKey, domain);
    // A missing value, one that is not a string and an empty string all mean that no user is set.
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

// Differs from setAutoLoginUser just in the operation name that reaches the journal.
std::optional<PlatformError> LoginPreferences::setAutomaticLoginUser(const std::optional<std::string>& name,
                                                                     const std::optional<Secret>& password) {
    return write("setAutomaticLoginUser", name, password);
}

std::optional<PlatformError> LoginPreferences::setAutoLoginUser(const std::optional<std::string>& name,
                                                                const std::optional<Secret>& password) {
    return write("setAutoLoginUser", name, password);
}

std::optional<PlatformError> LoginPreferences::write(const std::string& operation,
                                                     const std::optional<std::string>& name,
                                                     const std::optional<Secret>& password) {
    const auto machine = machine_.lock();
    if (!machine)
        return PlatformError{directory_status::notFound, "The machine is gone."};
    const auto held = AuthenticationConfiguration::hasShared()
                          ? AuthenticationConfiguration::shared().heldAuthorization()
                          : nullptr;
    // Having no held authorization is turned into an error result, so it takes the same journalled
    // refusal below as an authorization that is not accepted.
    const auto who = held ? DirectoryAdministration(machine).administrator(*held)
                          : Result<std::string>(PlatformError{authorization_status::denied,
                                                              "No administrator authorization is held."});
    // On a refusal `who` is empty, which the journal's log line shows as "(nobody)".
    JournalEntry entry{who ? *who : std::string(), operation, name.value_or("(none)"), std::nullopt};
    if (!who) {
        entry.error = who.error();
        machine->journal().append(entry);
        return who.error();
    }
    // The password first: a name without its password would log nobody in.
    entry.error = storePassword(*machine, name ? password : std::nullopt);
    // If the password step failed, the name preference keeps its earlier value. Without a name,
    // the password file has been removed and the preference is set to none.
    if (!entry.error)
        preferences::setAppValue(userNameKey, name ? std::optional<preferences::Value>(*name) : std::nullopt,
                                 domain);
    machine->journal().append(entry);
    return entry.error;
}

std::optional<Secret> LoginPreferences::storedPassword() const {
    const auto machine = machine_.lock();
    if (!machine)
        return std::nullopt;
    const auto file = machine->resolve(passwordFile);
    // Each step runs only if the one before it gave something, so a missing password file means
    // the key is not even read.
    const auto bytes = file ? readFile(*file) : std::nullopt;
    const auto key = bytes ? machineKey(*machine, false) : std::nullopt;
    if (!key)
        return std::nullopt;
    return unobscure(*bytes, *key);
}

} // namespace pane
