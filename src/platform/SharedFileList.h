#pragma once
// The platform's shared file list of file-sharing share points, over the
// machine's "fileSharing" section: a snapshot of the items, insertion after the
// last, removal, and the items' named properties. Operations answer a status
// (0 for success) as the platform's list does. Safe from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Authorization.h"

namespace pane {

class SharedFileList {
public:
    // The platform's share-name property of an item.
    static constexpr const char* shareNameProperty = "shareName";
    static constexpr std::int32_t itemNotFoundStatus = -43;
    static constexpr std::int32_t noMachineStatus = -50;

    // A file location on the simulated disk; `isFolder` marks a folder.
    struct Location {
        std::string path;
        bool isFolder = false;
    };
    // One item of a snapshot; it names the list's item by its ID.
    struct Item {
        std::uint64_t id = 0;
        Location location;
    };
    using Properties = std::vector<std::pair<std::string, nlohmann::json>>;

    // The share-point list of the machine in use; none when there is no machine.
    static std::shared_ptr<SharedFileList> createSharePointList();

    std::vector<Item> snapshot(std::uint32_t* seed = nullptr) const;
    // Appends an item for the location with the properties; none when there is no machine.
    std::optional<Item> insertItemAfterLast(const Location& location, const Properties& properties);
    std::int32_t removeItem(const Item& item);
    // None when the item or the property is missing.
    std::optional<nlohmann::json> copyItemProperty(const Item& item, const std::string& name) const;
    std::int32_t setItemProperty(const Item& item, const std::string& name, const nlohmann::json& value);

    // Hands the list an authorization for its later changes.
    void setAuthorization(std::shared_ptr<const Authorization> authorization);
    std::shared_ptr<const Authorization> authorization() const { return authorization_; }

private:
    std::shared_ptr<const Authorization> authorization_;
};

} // namespace pane
