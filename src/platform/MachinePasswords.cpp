// Passwords: crypt(3) hashes with a fresh salt, never the clear text, and a
// check that takes as long whatever the hash holds.

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <crypt.h>

#include "platform/Machine.h"

namespace pane {

namespace {
// Compares without an early exit, so timing tells nothing about the hash.
bool constantTimeEqual(const char* a, const char* b, std::size_t size) {
    // Differing bits are gathered with OR and never cleared: 'a' (0x61) against 'c' (0x63) leaves
    // 0x02, and later equal bytes cannot undo it. Both buffers must hold at least size bytes.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
} // namespace

std::string Machine::hashPassword(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // "$6$" selects SHA-512 crypt, 0 its default cost, and the null pointer lets the library draw
    // the random bytes itself.
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
        throw std::runtime_error("cannot make a password salt");
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), salt, &data);
    if (!hash || hash[0] == '*')
        throw std::runtime_error("cannot hash a password");
    // The hash points into data, so it must be copied before the wipe below.
    std::string result(hash);
    explicit_bzero(&data, sizeof data);
    return result;
}

bool Machine::passwordMatches(const std::string& password, const std::string& hash) {
    if (hash.empty() || hash[0] != '$')
        return false;
    crypt_data data{};
    // The stored hash serves as the setting: crypt_r takes method and salt from its start, so the
    // right password reproduces the whole string.
    const char* computed = crypt_r(password.c_str(), hash.c_str(), &data);
    const bool same = computed && computed[0] != '*' && std::strlen(computed) == hash.size() &&
                      constantTimeEqual(computed, hash.c_str(), hash.size());
    explicit_bzero(&data, sizeof data);
    return same;
}

bool Machine::setPassword(const std::string& userName, const std::string& password) {
    // Hashing is slow on purpose, so it is done before the lock is taken.
    const std::string hash = hashPassword(password);
    std::int64_t uid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(users_.begin(), users_.end(),
                               [&](const UserData& u) { return u.name && *u.name == userName; });
        if (it == users_.end())
            return false;
        it->passwordHash = hash;
        uid = it->uid;
        ++revision_;
    }
    // Listeners are told after the lock is released, because one that saves the machine needs
    // mutex_ itself. The uid was copied for this, as the iterator must not be used outside the
    // lock.
    tell({MachineChange::Kind::userChanged, uid});
    return true;
}

bool Machine::verifyPassword(const std::string& userName, const std::string& password) const {
    auto user = userByName(userName);
    return user && !user->disabled && passwordMatches(password, user->passwordHash);
}

} // namespace pane
