#pragma once
// The machine file's "diskEncryption" section: whether the boot volume is
// encrypted with the older full-disk encryption, whose unlock passwords the
// directory resets beside the account passwords. No password is kept here.

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct DiskEncryptionSection {
    static constexpr const char* key = "diskEncryption";

    bool olderEncryption = false;

    static DiskEncryptionSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const DiskEncryptionSection&, const DiskEncryptionSection&) = default;
};

} // namespace pane
