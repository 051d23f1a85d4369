/*
 * Reads the contacts database's flags, its cards and the index of the person's own card, and
 * writes them back in the same card order, on which that index depends.
 */
#include "platform/sections/ContactsSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

ContactsSection ContactsSection::read(const MachineFileReader& top) {
    ContactsSection section;
    const auto contacts = top.object(key);
    if (!contacts)
        return section;
    section.available = contacts->boolean("available", true);
    section.readOnly = contacts->boolean("readOnly", false);
    for (std::size_t i = 0; i < contacts->list("cards").size(); ++i) {
        const auto card = contacts->element("cards", i);
        // A card without an ID keeps an empty optional, and a missing first name becomes empty
        // text instead of an error.
        section.cards.push_back({card.optionalString("uniqueId"), card.string("firstName", std::string())});
    }
    if (contacts->find("me")) {
        const auto me = contacts->integer("me");
        // The cards must already be read for this check. The sign is tested before the cast, since
        // -1 would turn into a huge index. With two cards, 0 and 1 pass while 2 is refused.
        if (me < 0 || static_cast<std::size_t>(me) >= section.cards.size())
            contacts->fail("me", "must be the index of one of the cards");
        section.me = static_cast<std::size_t>(me);
    }
    return section;
}

nlohmann::json ContactsSection::toJson() const {
    nlohmann::json cardList = nlohmann::json::array();
    for (const auto& card : cards) {
        nlohmann::json out = {{"firstName", card.firstName}};
        if (card.uniqueId)
            out["uniqueId"] = *card.uniqueId;
        cardList.push_back(std::move(out));
    }
    nlohmann::json out = {{"available", available}, {"readOnly", readOnly}, {"cards", cardList}};
    if (me)
        out["me"] = *me;
    return out;
}

} // namespace pane
