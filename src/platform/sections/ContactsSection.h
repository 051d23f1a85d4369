#pragma once
// The machine file's "contacts" section: the logged-in person's contacts
// database, its cards and which of them is the person's own.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct ContactsSection {
    static constexpr const char* key = "contacts";

    struct Card {
        std::optional<std::string> uniqueId; // none: a card the database gave no ID
        std::string firstName;
        friend bool operator==(const Card&, const Card&) = default;
    };
    // False: the computer has no contacts database at all.
    bool available = true;
    // True: the database takes no new cards.
    bool readOnly = false;
    std::vector<Card> cards;
    // The index in `cards` of the person's own card; none when there is none.
    std::optional<std::size_t> me;

    static ContactsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const ContactsSection&, const ContactsSection&) = default;
};

} // namespace pane
