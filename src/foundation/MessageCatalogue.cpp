/*
 * Reads a compiled gettext catalogue whole into memory and copies its texts into a map by key,
 * from which text() answers without the file. The magic number must be read first, since it sets
 * the byte order of every later word. A word or string outside the file makes the load fail with
 * an error text, so a caller gets a full catalogue or none.
 */
#include "foundation/MessageCatalogue.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace pane {

namespace {
constexpr std::uint32_t magic = 0x950412de;
constexpr std::uint32_t swappedMagic = 0xde120495;

// The file's words, in the byte order its magic number says; every read is bounds-checked.
class MoFile {
public:
    explicit MoFile(std::string bytes) : bytes_(std::move(bytes)) {}

    std::optional<std::uint32_t> word(std::size_t at) const {
        // The size is compared first so that the subtraction cannot wrap. With 10 bytes, offset 6
        // still fits a word and 7 gives none.
        if (at > bytes_.size() || bytes_.size() - at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + i]));
            // Unswapped files keep the lowest byte first, swapped ones the highest; building the
            // value by shifts makes the result independent of the machine's own byte order.
            value |= swapped_ ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        return value;
    }
    bool readMagic() {
        const auto first = word(0);
        if (first == swappedMagic)
            swapped_ = true;
        return first == magic || first == swappedMagic;
    }
    // The string a table entry (length, offset) at `entry` points to.
    std::optional<std::string> string(std::size_t entry) const {
        const auto length = word(entry);
        const auto offset = word(entry + 4);
        // Length and offset come from the file, so the offset is checked before the length is
        // measured against what is left after it.
        if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length)
            return std::nullopt;
        return bytes_.substr(*offset, *length);
    }

private:
    std::string bytes_;
    bool swapped_ = false;
};
} // namespace

std::optional<MessageCatalogue> MessageCatalogue::load(const std::filesystem::path& file,
                                                       std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    MoFile mo(std::string(std::istreambuf_iterator<char>(in), {}));
    const bool isCatalogue = mo.readMagic();
    const auto count = mo.word(8);
    const auto originals = mo.word(12);
    const auto translations = mo.word(16);
    if (!isCatalogue || !count || !originals || !translations) {
        error = file.string() + " is not a message catalogue";
        return std::nullopt;
    }
    MessageCatalogue catalogue;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Key and text share an index across the two tables, and an entry takes eight bytes: entry
        // 3 of a table at 28 starts at 52.
        const auto key = mo.string(std::size_t{*originals} + 8u * i);
        const auto text = mo.string(std::size_t{*translations} + 8u * i);
        if (!key || !text) {
            error = file.string() + " is cut short";
            return std::nullopt;
        }
        if (!key->empty()) // the empty key holds the catalogue's header
            catalogue.texts_.emplace(*key, *text);
    }
    return catalogue;
}

std::optional<std::string> MessageCatalogue::text(std::string_view key) const {
    const auto found = texts_.find(std::string(key));
    if (found == texts_.end())
        return std::nullopt;
    return found->second;
}

} // namespace pane
