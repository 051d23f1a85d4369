// The binding service's real path against a directory server started for each
// test (slapd on a loopback port).

#include "../server/ServersFixture.h"

#include "foundation/Base64.h"
#include "platform/CertificateTrust.h"
#include "support/Slapd.h"

using namespace pane;
using namespace pane::testing;

namespace {

// The name's first part matches the suggestedComputerID set in start(), so this is the entry a
// bind with the suggested ID creates.
constexpr const char* computerDN = "cn=ana-mac,ou=Computers,dc=ldap,dc=test";

// Drives the shared controller against a live server instead of scripted replies, so certificates,
// passwords and directory entries are real and can be checked on both sides.
class RealDirectoryTest : public ServersFixture {
protected:
    void start(Slapd::Options options = {}) {
        if (!Slapd::installed())
            GTEST_SKIP() << "slapd is not installed";
        slapd = std::make_unique<Slapd>(options);
        ASSERT_EQ(slapd->failure(), "");
        // Maps the name "ldap.test" to the server's loopback address. Tests type the name, and
        // pins are stored under it, while the connection goes to the local process.
        binding([&](DirectoryBindingSection& s) {
            s.endpoints["ldap.test"] = slapd->uri();
            s.suggestedComputerID = "ana-mac";
        });
    }
    // The trust anchors are process-wide, so they are put back first to keep the test CA from
    // being trusted in later tests. The server is then stopped before the base fixture is torn
    // down.
    void TearDown() override {
        certificate_trust::useAnchors(std::nullopt);
        slapd.reset();
        ServersFixture::TearDown();
    }
    // Needs a started server, because the CA file belongs to that server's generated certificates.
    void trustTestCA() { certificate_trust::useAnchors(slapd->certificates().caFile); }
    // Confirms the form and runs the request to its end.
    void confirm() {
        controller().addServer();
        scheduler.runUntilIdle();
    }
    // Fills in the form without submitting it; confirm() has to follow. The user is the
    // directory's root DN, so the password alone decides whether authentication succeeds.
    void enterCredentials(const std::string& password) {
        controller().userName = Slapd::rootDN;
        controller().password = Secret(password);
    }
    // Returns a copy of the stored entry, or nullopt when no configured server has that name,
    // which is how tests show that a failed add left nothing behind.
    std::optional<ConfiguredServerData> configured(const std::string& name) {
        for (const auto& server : section().servers) {
            if (server.name == name)
                return server;
        }
        return std::nullopt;
    }

    std::unique_ptr<Slapd> slapd;
};

TEST_F(RealDirectoryTest, TheFetchedCertificateIsUntrustedUntilTheTestCAIsInTheStore) {
    start();
    typeAddress("ldap.test");
    ASSERT_TRUE(controller().certificateData.has_value());
    // Copied into the controller's byte type so that the fetched certificate can be compared byte
    // for byte with the one the server presents.
    const BindingBytes expected(slapd->certificates().serverDER.begin(),
                                slapd->certificates().serverDER.end());
    EXPECT_EQ(*controller().certificateData, expected);
    EXPECT_FALSE(controller().newServerIsActiveDirectory.peek());
    EXPECT_FALSE(certificate_trust::trustsForSSLServer(expected, "ldap.test"));
    // With an untrusted certificate addServer stops at the question, so the scheduler need not be
    // run here.
    controller().addServer();
    EXPECT_TRUE(controller().askForCertificateTrust.peek()) << "the system store does not know the test CA";

    trustTestCA();
    EXPECT_TRUE(certificate_trust::trustsForSSLServer(expected, "ldap.test"));
    EXPECT_TRUE(certificate_trust::trustsForSSLServer(expected, "127.0.0.1"));
    EXPECT_FALSE(certificate_trust::trustsForSSLServer(expected, "other.test")) << "the name must match";
    EXPECT_FALSE(certificate_trust::trustsForSSLServer(expected, "127.0.0.2"));
}

TEST_F(RealDirectoryTest, AnAddOverStartTLSConfiguresTheServerAndPinsItsCertificate) {
    start();
    trustTestCA();
    typeAddress("ldap.test");
    controller().addServer();
    // Has to be read before the scheduler runs, while the request is still the running one. Entry
    // 3 follows the server name and the two SSL setters; it is true without a question because the
    // CA is already trusted.
    EXPECT_EQ(setterLogOfRunning()[3], "setAddCertificates: true");
    scheduler.runUntilIdle();
    EXPECT_FALSE(controller().addServerError.peek().has_value()) << controller().errorMessage.peek();
    const auto server = configured("ldap.test");
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->uri, slapd->uri());
    // The pin is filed under the typed address, not the URI, and holds the full server certificate
    // in base64.
    EXPECT_EQ(section().pins.at("ldap.test"),
              base64::encode(BindingBytes(slapd->certificates().serverDER.begin(),
                                          slapd->certificates().serverDER.end())));
    EXPECT_FALSE(slapd->exists(computerDN)) << "no credentials, no computer record";
}

TEST_F(RealDirectoryTest, AServerRequiringAuthenticationAsksAndTheCredentialsWriteTheComputerRecord) {
    start({.tls = true, .requireAuthentication = true});
    trustTestCA();
    typeAddress("ldap.test");
    // No credentials have been entered yet, so this first attempt ends with the server asking for
    // them, and the suggested computer ID is filled in for the second attempt.
    confirm();
    ASSERT_TRUE(controller().newServerIsQuorrelAndRequiresAuth.peek()) << controller().errorMessage.peek();
    EXPECT_TRUE(controller().authBindingRequired);
    EXPECT_EQ(controller().clientComputerID, "ana-mac");
    enterCredentials(slapd->rootPassword());
    confirm();
    EXPECT_FALSE(controller().addServerError.peek().has_value()) << controller().errorMessage.peek();
    // The entry is looked up in the directory itself, so this covers the write and not just the
    // controller's report of success.
    EXPECT_TRUE(slapd->exists(computerDN));
    EXPECT_TRUE(configured("ldap.test").has_value());
}

TEST_F(RealDirectoryTest, AWrongPasswordFailsAuthentication) {
    start({.tls = true, .requireAuthentication = true});
    trustTestCA();
    typeAddress("ldap.test");
    confirm();
    enterCredentials("wrong-password");
    confirm();
    EXPECT_EQ(controller().addServerMessage.peek(),
              "Authentication failed. Please check the name and password and try again.");
    EXPECT_EQ(controller().addServerMessageTextColor.peek(), PlatformColor::systemRed);
    // A rejected password must leave both sides untouched: no computer entry in the directory and
    // no server in the local configuration.
    EXPECT_FALSE(slapd->exists(computerDN));
    EXPECT_FALSE(configured("ldap.test").has_value());
}

TEST_F(RealDirectoryTest, AnExistingComputerRecordAsksToOverwriteAndOverwriteReplacesIt) {
    start({.tls = true, .requireAuthentication = true});
    trustTestCA();
    // The first round creates the computer record and finishes, the second meets it and raises the
    // overwrite question. The address and credentials are entered anew in the second round because
    // a finished add resets the form.
    for (int round = 0; round < 2; ++round) {
        typeAddress("ldap.test");
        confirm();
        enterCredentials(slapd->rootPassword());
        confirm();
    }
    EXPECT_TRUE(controller().addServerNeedsOverwritten.peek());
    EXPECT_EQ(controller().addServerMessage.peek(), "There is already a computer in the directory with this "
                                                    "name. You may choose to overwrite it, but this "
                                                    "may disable another computer if it is in use.");
    confirm(); // "Overwrite"
    EXPECT_FALSE(controller().addServerError.peek().has_value()) << controller().errorMessage.peek();
    EXPECT_FALSE(controller().addServerNeedsOverwritten.peek());
    EXPECT_TRUE(slapd->exists(computerDN));
}

TEST_F(RealDirectoryTest, WithoutTLSTheAddAsksToContinueWithoutSSL) {
    start({.tls = false, .requireAuthentication = false});
    typeAddress("ldap.test");
    // Without TLS the fetch has no certificate to offer, so no trust question comes up and the add
    // goes on to the SSL warning.
    EXPECT_FALSE(controller().certificateData.has_value());
    confirm();
    EXPECT_TRUE(controller().warnAboutNoSSL.peek());
    EXPECT_FALSE(configured("ldap.test").has_value());
    // Consent is recorded as an address. The repeated add accepts a connection without SSL because
    // this matches the address in the form.
    controller().domainWarnedAboutNoSSL = "ldap.test"; // "Continue"
    confirm();
    EXPECT_TRUE(configured("ldap.test").has_value()) << controller().errorMessage.peek();
    // No certificate was seen, so there is nothing to pin even though the server was added.
    EXPECT_EQ(section().pins.count("ldap.test"), 0u);
}

TEST_F(RealDirectoryTest, AStoppedServerShowsNoResponse) {
    start();
    trustTestCA();
    typeAddress("ldap.test");
    confirm();
    // Fills the server list and gives a first status of available, so the later change to
    // unavailable can be put down to the stopped server.
    controller().startUpdating();
    scheduler.runUntilIdle();
    ASSERT_EQ(controller().servers.peek().size(), 1u);
    EXPECT_EQ(controller().serverStatus.peek(), ServersController::Server::Status::available);
    slapd->stop();
    // Stopping the process does not by itself change the shown status; it takes a refresh, run to
    // its end, to notice that nobody answers.
    controller().refreshIfIdle();
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().serverStatus.peek(), ServersController::Server::Status::unavailable);
    EXPECT_EQ(controller().servers.peek().front()->statusDescription.peek(), "No response");
}

TEST_F(RealDirectoryTest, RemovingDropsTheServerAndItsPin) {
    start();
    trustTestCA();
    typeAddress("ldap.test");
    confirm();
    controller().startUpdating();
    scheduler.runUntilIdle();
    // The server is taken from the controller's own list, so the list must have been filled by
    // startUpdating first. Removal then clears three places: configuration, pin and list.
    controller().remove(*controller().servers.peek().front());
    scheduler.runUntilIdle();
    EXPECT_FALSE(configured("ldap.test").has_value());
    EXPECT_EQ(section().pins.count("ldap.test"), 0u);
    EXPECT_TRUE(controller().servers.peek().empty());
}

} // namespace
