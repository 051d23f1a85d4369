/*
 * Makes a throwaway certificate authority and one server certificate signed by it, then hands back
 * file paths plus the server certificate in DER form. The order for a certificate is fixed: key,
 * basic fields, issuer name, extensions, and the signature last, because the signature covers what
 * was set before it. The authority's key stays in memory and is gone when make() returns, so no
 * further certificate can be signed by the same authority. Checked OpenSSL failures surface as
 * exceptions through check(), and the owning pointers free keys and certificates on that path too.
 */
#include "support/TestCertificates.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace pane::testing {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

// The caller owns the new key. The authority and the server each get their own.
Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// OpenSSL builds the extension from its configuration-file syntax, where a leading "critical,"
// marks it critical. The context names issuer and subject because some values are computed from
// them. X509_add_ext stores a copy, so the extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// The result is unsigned and has no issuer name or extensions yet; make() adds these.
Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Validity starts an hour in the past, so a slightly late clock still accepts the certificate,
    // and ends 604800 seconds (seven days) from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

// Writes the certificate when there is one, and otherwise the key, unencrypted so that a server
// can load it without a passphrase. The folder must exist already.
void writePEM(const std::filesystem::path& file, X509* certificate, EVP_PKEY* key) {
    FILE* out = std::fopen(file.c_str(), "w");
    check(out != nullptr, "file");
    const bool written = certificate
                             ? PEM_write_X509(out, certificate) == 1
                             : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Closed before the check, so a failed write does not leave the file open when check() throws.
    std::fclose(out);
    check(written, "PEM");
}

} // namespace

TestCertificates TestCertificates::make(const std::filesystem::path& folder,
                                        const std::vector<std::string>& hostNames,
                                        const std::vector<std::string>& addresses) {
    const auto caKey = makeKey();
    const auto ca = makeCertificate(caKey.get(), "Test Directory CA", 1);
    // Issuer and subject are the same name: the authority signs itself.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // "hash" is computed from the subject's public key, which makeCertificate() has already set.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

    const auto serverKey = makeKey();
    // The serial differs from the authority's 1, since both certificates carry the same issuer
    // name.
    const auto server = makeCertificate(serverKey.get(), hostNames.empty() ? "server" : hostNames.front(), 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    std::string names;
    for (const auto& host : hostNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + host;
    for (const auto& address : addresses)
        names += (names.empty() ? "IP:" : ",IP:") + address;
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, names);
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "server signature");

    TestCertificates made{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem", {}};
    writePEM(made.caFile, ca.get(), nullptr);
    writePEM(made.certFile, server.get(), nullptr);
    writePEM(made.keyFile, nullptr, serverKey.get());
    unsigned char* der = nullptr;
    // With a null pointer to start from, i2d_X509 allocates the buffer itself, so it has to be
    // released with OPENSSL_free after the copy.
    const int length = i2d_X509(server.get(), &der);
    check(length > 0, "DER");
    made.serverDER.assign(der, der + length);
    OPENSSL_free(der);
    return made;
}

} // namespace pane::testing
