#pragma once
// Certificates for tests, made with the OpenSSL API: a certificate authority
// and a server certificate it signs for the given host names and addresses.

#include <filesystem>
#include <string>
#include <vector>

namespace pane::testing {

struct TestCertificates {
    std::filesystem::path caFile;   // PEM certificate of the authority
    std::filesystem::path certFile; // PEM certificate of the server
    std::filesystem::path keyFile;  // PEM private key of the server
    std::vector<unsigned char> serverDER;

    // Writes the three files into `folder`; throws std::runtime_error when
    // OpenSSL fails.
    static TestCertificates make(const std::filesystem::path& folder,
                                 const std::vector<std::string>& hostNames,
                                 const std::vector<std::string>& addresses);
};

} // namespace pane::testing
