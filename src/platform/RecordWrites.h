#pragma once
// What a record's advanced-attribute writes hold until they are stored: laid
// over the entry as the machine has it whenever the record is read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace pane {

struct UserRecordWrites {
    std::optional<std::int64_t> uid;
    std::optional<std::int64_t> gid;
    std::optional<std::string> name;
    std::optional<std::string> fullName;
    std::optional<std::string> shell;
    std::optional<std::string> home;
    bool opened = false;
    std::optional<std::vector<RecordNameValue>> aliases;
    // Pictures (the ordinary setters).
    std::optional<std::vector<std::uint8_t>> pictureData;
    std::optional<std::string> picturePath;
    std::optional<std::optional<std::vector<std::uint8_t>>> avatar;

    bool holdsSingleValues() const {
        return uid || gid || name || fullName || shell || home || pictureData || picturePath || avatar;
    }
    void applyTo(UserData& data) const {
        data.pictureData = pictureData.value_or(data.pictureData);
        data.picture = picturePath.value_or(data.picture);
        data.uid = uid.value_or(data.uid);
        data.gid = gid.value_or(data.gid);
        if (name)
            data.name = name;
        data.fullName = fullName.value_or(data.fullName);
        data.shell = shell.value_or(data.shell);
        data.home = home.value_or(data.home);
        if (aliases)
            data.aliases = *aliases;
    }
};

struct GroupRecordWrites {
    bool opened = false;
    std::optional<std::string> name;
    std::optional<std::int64_t> gid;
    std::optional<std::string> guid; // shown once stored: the GUID is the record's identity

    void applyTo(GroupData& data) const {
        data.name = name.value_or(data.name);
        data.gid = gid.value_or(data.gid);
    }
};

} // namespace pane
