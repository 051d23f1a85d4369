// The generated machine: names from small tables combined so that most display
// names are distinct, every twenty-fifth one repeating an earlier one; records
// in a shuffled order, so loading them has real sorting to do.

#include "platform/ScaleMachine.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace pane::scale_machine {

namespace {

struct Name {
    const char* shown;
    const char* ascii; // for short names
};

// Row order and table size feed displayName and shortName, so adding, removing or moving a row
// renames generated users.
const std::vector<Name> firstNames{{"Ana", "ana"},
                                   {"Émile", "emile"},
                                   {"Zoë", "zoe"},
                                   {"Chloé", "chloe"},
                                   {"Søren", "soren"},
                                   {"José", "jose"},
                                   {"Françoise", "francoise"},
                                   {"Łukasz", "lukasz"},
                                   {"Ines", "ines"},
                                   {"Björn", "bjorn"},
                                   {"Noémie", "noemie"},
                                   {"Ben", "ben"},
                                   {"Åsa", "asa"},
                                   {"Mateo", "mateo"},
                                   {"Dóra", "dora"},
                                   {"Hugo", "hugo"},
                                   {"Ýr", "yr"},
                                   {"Sam", "sam"},
                                   {"Renée", "renee"},
                                   {"Kai", "kai"},
                                   {"Jürgen", "jurgen"},
                                   {"Lea", "lea"},
                                   {"Núria", "nuria"},
                                   {"Otto", "otto"},
                                   {"Çağla", "cagla"},
                                   {"Mia", "mia"},
                                   {"Tomás", "tomas"},
                                   {"Yuki", "yuki"},
                                   {"Élodie", "elodie"},
                                   {"Finn", "finn"}};
const std::vector<Name> lastNames{
    {"Moreau", "moreau"},       {"Müller", "muller"}, {"Øberg", "oberg"},       {"Dvořák", "dvorak"},
    {"García", "garcia"},       {"Lee", "lee"},       {"Çelik", "celik"},       {"Sørensen", "sorensen"},
    {"Núñez", "nunez"},         {"Okafor", "okafor"}, {"Ødegaard", "odegaard"}, {"Laurent", "laurent"},
    {"Şahin", "sahin"},         {"Holm", "holm"},     {"Łęcka", "lecka"},       {"Ito", "ito"},
    {"Žukauskas", "zukauskas"}, {"Berg", "berg"},     {"Ferrão", "ferrao"},     {"Park", "park"},
    {"Håkansson", "hakansson"}, {"Costa", "costa"},   {"Ñañez", "nanez"},       {"Sato", "sato"},
    {"Großmann", "grossmann"},  {"Dahl", "dahl"},     {"Éluard", "eluard"},     {"Voss", "voss"},
    {"Kovačević", "kovacevic"}, {"Young", "young"}};
const std::vector<std::string> teamWords{"Équipe", "Café",     "Atelier", "Studio", "Büro",
                                         "Design", "Research", "Support", "Façade", "Ops"};

// The hash of `password` with a fixed salt, so the file is the same every time.
constexpr const char* passwordHash = "$6$ScaleMachine26$fLFzUVMvjNcy1L6pJwfy2UqERhfRt/"
                                     "A1BT3Qrb1KvPP7.2lIjHKXl12eefLTMVlcwOmhpYmHmUovT2smElu8M.";

constexpr std::int64_t firstUserID = 501;
// Index 0 is the administrators' group, which has an ID of its own, so the first team gets 1001.
constexpr std::int64_t firstGroupID = 1000;
// One user in this many is an administrator (the first one always).
constexpr int administratorEvery = 1'000;
constexpr int repeatedNameEvery = 25;

// GUIDs that look random but follow from the index, and differ early.
std::string guidFor(char kind, int index) {
    // User 5 starts from 10 and group 5 from 11, so the two kinds never share a starting number.
    std::uint64_t x = static_cast<std::uint64_t>(index) * 2 + (kind == 'U' ? 0 : 1);
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    // The last two parts carry the index: user 5 ends in A005-000000000005, so two GUIDs of one
    // kind cannot be equal. The fixed 4 and A stand where a random GUID has its version and
    // variant digits.
    return fmt::format("{:08X}-{:04X}-4{:03X}-A{:03X}-{:012X}", x >> 32, (x >> 16) & 0xFFFF, x & 0xFFF,
                       static_cast<std::uint64_t>(index) & 0xFFF, static_cast<std::uint64_t>(index));
}

// First name, middle initial and last name walk the combinations in a
// scattered order, so the first 23,400 users all differ.
std::string displayName(int index) {
    constexpr std::uint64_t step = 7'919; // a prime, so the walk visits every combination
    const std::uint64_t combinations = firstNames.size() * 26 * lastNames.size();
    // Index 1 gives pick 7,919: 7,919 % 30 = 29 is Finn, 7,919 / 30 = 263 and 263 % 26 = 3 is D,
    // and 263 / 26 = 10 is Ødegaard, so "Finn D. Ødegaard". The step must share no factor with the
    // 30 × 26 × 30 combinations; check this when a table changes size.
    const std::uint64_t pick = (static_cast<std::uint64_t>(index) * step) % combinations;
    const auto& first = firstNames[pick % firstNames.size()];
    const char initial = static_cast<char>('A' + (pick / firstNames.size()) % 26);
    // No remainder is needed: pick is below the number of combinations, so this quotient stays
    // below the table's size.
    const auto& last = lastNames[pick / firstNames.size() / 26];
    return fmt::format("{} {}. {}", first.shown, initial, last.shown);
}

std::string shortName(int index) {
    // The number keeps short names unique when the first names come round again: index 0 is ana1
    // and index 30 is ana31. Groups refer to their members by these names.
    return fmt::format("{}{}", firstNames[static_cast<std::size_t>(index) % firstNames.size()].ascii,
                       index + 1);
}

std::vector<UserData> makeUsers(int count) {
    std::vector<UserData> users;
    users.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        UserData user;
        user.guid = guidFor('U', i);
        user.name = shortName(i);
        // Index 24 copies the name of user 12, and index 49 copies that of user 24, so all three
        // share one name. The copied user is already in the list, since i / 2 is below i.
        user.fullName = i % repeatedNameEvery == repeatedNameEvery - 1
                            ? users[static_cast<std::size_t>(i / 2)].fullName
                            : displayName(i);
        user.uid = firstUserID + i;
        user.home = "/Users/" + *user.name;
        user.passwordHash = passwordHash;
        users.push_back(std::move(user));
    }
    return users;
}

// Picks by position, so the users must still be in index order. With 2,500 users the members are
// ana1, noemie1001 and jurgen2001.
GroupData administrators(const std::vector<UserData>& users) {
    GroupData group{guidFor('G', 0), Machine::adminGroupName, "Administrators", 80, {}, {}};
    for (std::size_t i = 0; i < users.size(); i += administratorEvery)
        group.members.push_back(*users[i].name);
    return group;
}

// Groups of two to nine members; every tenth shares its display name.
std::vector<GroupData> makeGroups(int count, const std::vector<UserData>& users) {
    std::vector<GroupData> groups;
    groups.reserve(static_cast<std::size_t>(count));
    groups.push_back(administrators(users));
    // Starts at 1 because the administrators' group took index 0; a count of 1 yields that group
    // alone.
    for (int i = 1; i < count; ++i) {
        GroupData group;
        group.guid = guidFor('G', i);
        group.name = fmt::format("team{}", i);
        const auto& word = teamWords[static_cast<std::size_t>(i) % teamWords.size()];
        group.realName = i % 10 == 0 ? "Équipe Partagée" : fmt::format("{} {}", word, i);
        group.gid = firstGroupID + i;
        // Sizes cycle: team7 gets nine members and team8 gets two. With 1,000 users, team1 takes
        // those at indexes 37, 138 and 239.
        const std::size_t memberCount = 2 + static_cast<std::size_t>(i) % 8;
        for (std::size_t m = 0; m < memberCount; ++m)
            group.members.push_back(*users[(static_cast<std::size_t>(i) * 37 + m * 101) % users.size()].name);
        groups.push_back(std::move(group));
    }
    return groups;
}

// Fisher–Yates over the raw generator, the same on every standard library.
template <typename T> void shuffle(std::vector<T>& items, std::mt19937& random) {
    // Position i - 1 swaps with one from 0 to i - 1, possibly itself; an empty or single-item list
    // is left as it is. The numbers of mt19937 are fixed by the C++ standard, while the order
    // std::shuffle gives is not.
    for (std::size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[random() % i]);
}

} // namespace

std::unique_ptr<Machine> make(const Options& options) {
    // The steps below rely on this: without users, front() would have no element and the choice of
    // group members would divide by zero.
    if (options.users < 1 || options.groups < 1)
        throw std::invalid_argument("a machine needs at least one user and one group");
    auto users = makeUsers(options.users);
    auto groups = makeGroups(options.groups, users);
    auto machine = std::make_unique<Machine>();
    // Must come before the shuffle, while the front user is still index 0 and so an administrator.
    // The groups are built before it for the same reason.
    machine->setLoginName(*users.front().name);
    // Both lists draw from this one generator, so a different user count also changes the order of
    // the groups.
    std::mt19937 random(2026);
    shuffle(users, random);
    shuffle(groups, random);
    for (const auto& user : users)
        machine->addUser(user);
    for (const auto& group : groups)
        machine->addGroup(group);
    return machine;
}

} // namespace pane::scale_machine
