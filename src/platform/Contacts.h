#pragma once
// The contacts database of the logged-in person, kept in the machine's
// "contacts" section: its cards, the person's own card, and the contacts
// application's URL of a card. Safe from any thread.

#include <optional>
#include <string>

#include "platform/sections/ContactsSection.h"

namespace pane::contacts {

using Card = ContactsSection::Card;

inline constexpr const char* urlScheme = "velmora-contacts";

// Whether the computer has a contacts database (none without a machine).
bool hasDatabase();
// The person's own card; none when there is no database or no own card.
std::optional<Card> meCard();
// Makes a card with a fresh unique ID, adds it, makes it the own card and
// saves the database; none when the database takes no new cards.
std::optional<Card> addMeCard(const std::string& firstName);

} // namespace pane::contacts
