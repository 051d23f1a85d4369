/*
 * Puts made-up boot disks on the machine, some with a query that fails, and checks whether the
 * login controller calls the volume encrypted and which error it logs. Each row pairs a disk
 * section with the expected line and answer. A failed query is logged and its flag no longer
 * counts, but the oldest encryption's flag can still turn the answer to true.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "login/LoginFixture.h"

using namespace pane;
using pane::testing::LoginFixture;

namespace {

struct EncryptionCase {
    std::string name;
    BootDiskSection disk;
    std::optional<std::string> logged; // the error line, when one is logged
    bool encrypted;
};
void PrintTo(const EncryptionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class Encryption : public LoginFixture, public ::testing::WithParamInterface<EncryptionCase> {};

// Without the last argument no query fails.
BootDiskSection disk(std::string fileSystem, bool ossiter, bool stratalyn, bool tyfde,
                     BootDiskSection::Errors errors = {}) {
    BootDiskSection section;
    section.fileSystem = std::move(fileSystem);
    section.ossiterEnabled = ossiter;
    section.stratalynEncrypted = stratalyn;
    section.tyfdeEnabled = tyfde;
    section.errors = errors;
    return section;
}

// Takes a pointer to the member, so one helper can make any one query fail with the given code
// while the others stay empty.
BootDiskSection::Errors failing(std::optional<int> BootDiskSection::Errors::*query, int code) {
    BootDiskSection::Errors errors;
    errors.*query = code;
    return errors;
}

// Rows with a failing query also set a flag that would give true if it were read, ossiter or
// stratalyn. A false there shows that the flag was ignored, not merely unset.
const std::vector<EncryptionCase> encryptionCases = {
    {"PlainZelFS", disk("zelfs", false, false, false), std::nullopt, false},
    {"OssiterOn", disk("zelfs", true, false, false), std::nullopt, true},
    {"OlderVolumeEncrypted", disk("hfs", false, true, false), std::nullopt, true},
    {"OlderVolumePlainWithTheOldestEncryption", disk("hfs", false, false, true), std::nullopt, true},
    {"BootVolumeUnreadable",
     disk("zelfs", true, false, false, failing(&BootDiskSection::Errors::diskForPath, 49153)),
     "Could not read boot volume: The disk couldn’t be found.", false},
    {"BootVolumeUnreadableFallsToTheOldestEncryption",
     disk("zelfs", true, false, true, failing(&BootDiskSection::Errors::diskForPath, 49153)),
     "Could not read boot volume: The disk couldn’t be found.", true},
    {"ZelFSStatusUnreadable",
     disk("zelfs", true, false, false, failing(&BootDiskSection::Errors::isZelFS, 49165)),
     "Could not read ZelFS status: The disk is busy.", false},
    {"OssiterStatusUnreadable",
     disk("zelfs", true, false, false, failing(&BootDiskSection::Errors::ossiter, 49160)),
     "Could not read ZelFS Ossiter status: The operation isn’t permitted.", false},
    {"StratalynStatusUnreadable",
     disk("hfs", false, true, false, failing(&BootDiskSection::Errors::stratalyn, 49166)),
     "Could not read Stratalyn encrypted status: The disk couldn’t be read.", false},
};

TEST_P(Encryption, LogsEachFailedQueryAndLetsTheOlderTestDecide) {
    // The section must be in place before the controller is asked.
    machine->setSection(GetParam().disk);
    EXPECT_EQ(login().isBootVolumeZelFSEncrypted(), GetParam().encrypted);
    std::vector<std::string> errors;
    for (const auto& record : log.records())
        if (record.level == LogLevel::error)
            errors.push_back(record.message);
    // The whole list is compared, so a second error line fails the row as well as a wrong one.
    if (GetParam().logged)
        EXPECT_EQ(errors, std::vector<std::string>{*GetParam().logged});
    else
        EXPECT_TRUE(errors.empty()) << log.joined();
}

INSTANTIATE_TEST_SUITE_P(LoginController, Encryption, ::testing::ValuesIn(encryptionCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
