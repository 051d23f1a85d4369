/*
 * Judges one DER certificate with OpenSSL, using a store that makeStore builds afresh for each
 * check. The store takes its authorities from the anchor file when one is set and otherwise from
 * OpenSSL's default paths. The anchor setting is shared between threads under a mutex, so a change
 * applies to checks that build their store afterwards. A step that fails ends the check with
 * false.
 */
#include "platform/CertificateTrust.h"

#include <memory>
#include <mutex>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace pane::certificate_trust {

namespace {
std::mutex anchorsMutex;
std::optional<std::filesystem::path> anchorFile;

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using ContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

StorePtr makeStore() {
    StorePtr store(X509_STORE_new());
    if (!store)
        return store;
    const auto file = anchors();
    const bool loaded = file ? X509_STORE_load_file(store.get(), file->c_str()) == 1
                             : X509_STORE_set_default_paths(store.get()) == 1;
    if (!loaded)
        store.reset();
    return store;
}

bool isAddress(const std::string& host) {
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
    if (!address)
        return false;
    ASN1_OCTET_STRING_free(address);
    return true;
}
} // namespace

bool trustsForSSLServer(const std::vector<std::uint8_t>& der, const std::string& host) {
    if (der.empty() || host.empty())
        return false;
    const unsigned char* bytes = der.data();
    CertificatePtr certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    if (!certificate)
        return false;
    auto store = makeStore();
    // Declared after the certificate and the store because it only borrows them: destruction runs
    // backwards, so the context goes first.
    ContextPtr context(X509_STORE_CTX_new());
    if (!store || !context ||
        X509_STORE_CTX_init(context.get(), store.get(), certificate.get(), nullptr) != 1)
        return false;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    // An address is matched against the certificate's IP entries and a name against its DNS names,
    // so each kind of host needs its own setter.
    const int named = isAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str())
                                      : X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());
    if (named != 1)
        return false;
    return X509_verify_cert(context.get()) == 1;
}

void useAnchors(std::optional<std::filesystem::path> pemFile) {
    std::lock_guard lock(anchorsMutex);
    anchorFile = std::move(pemFile);
}

std::optional<std::filesystem::path> anchors() {
    std::lock_guard lock(anchorsMutex);
    return anchorFile;
}

} // namespace pane::certificate_trust
