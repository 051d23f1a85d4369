#pragma once
// A compiled gettext catalogue (.mo) read into memory: the pane's English
// catalogue, which every lookup falls back to when the locale's language has
// no text of its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pane {

class MessageCatalogue {
public:
    // None, with `error` filled, when the file cannot be read or is no catalogue.
    static std::optional<MessageCatalogue> load(const std::filesystem::path& file, std::string& error);

    std::optional<std::string> text(std::string_view key) const;
    std::size_t size() const { return texts_.size(); }

private:
    std::unordered_map<std::string, std::string> texts_;
};

} // namespace pane
