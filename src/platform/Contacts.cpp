/*
 * Works on the contacts section of the machine in use, which each call looks up anew. Reads go
 * through sectionOf, while a new card is written through updateSection; without a machine the
 * answer is false or none.
 */
#include "platform/Contacts.h"

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::contacts {

namespace {
ContactsSection sectionOf(const Machine& machine) {
    return machine.section<ContactsSection>().value_or(ContactsSection{});
}
} // namespace

bool hasDatabase() {
    const auto machine = AccountAdministration::machine();
    return machine && sectionOf(*machine).available;
}

std::optional<Card> meCard() {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto section = sectionOf(*machine);
    // The own card is stored as an index into the cards, so an index outside the list counts as no
    // own card.
    if (!section.available || !section.me || *section.me >= section.cards.size())
        return std::nullopt;
    return section.cards[*section.me];
}

std::optional<Card> addMeCard(const std::string& firstName) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto section = sectionOf(*machine);
    if (!section.available || section.readOnly)
        return std::nullopt;
    Card card{UUID::random().string(), firstName};
    // Saving is the section's change: the program saves the machine for it.
    machine->updateSection<ContactsSection>([&](ContactsSection& contacts) {
        contacts.cards.push_back(card);
        // Taken after the push: with two cards before, the new one is at index 2.
        contacts.me = contacts.cards.size() - 1;
    });
    return card;
}

} // namespace pane::contacts
