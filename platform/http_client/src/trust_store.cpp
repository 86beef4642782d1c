#include "trust_store.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "openssl_library.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace Quenby {
namespace Internal {
namespace {

// The deleters are only called with an object, which only exists when OpenSSL was found.
struct X509Deleter {
    void operator()(X509* certificate) const { OpenSsl()->x509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;
using CertificateList = std::vector<Certificate>;

struct StoreDeleter {
    void operator()(X509_STORE* store) const { OpenSsl()->store_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

CertificateList ReadCertificates(const OpenSslLibrary& ssl, const std::string& path) {
    CertificateList certificates;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file)
        return certificates;
    while (X509* certificate = ssl.pem_read_x509(file.get(), nullptr, nullptr, nullptr))
        certificates.emplace_back(certificate);
    return certificates;
}

// The system's CA certificates (the platform's default bundle and folder) and the given ones.
// Null when a certificate cannot be added.
Store MakeStore(const OpenSslLibrary& ssl, const CertificateList& additional) {
    Store store(ssl.store_new());
    if (!store || ssl.store_set_default_paths(store.get()) != 1) {
        VORN_HOOK_LOG("Quenby::TrustStore", Vorn::LogFailure)
            << "the system's CA certificates cannot be read";
    }
    for (const auto& certificate : additional) {
        if (!store || ssl.store_add_cert(store.get(), certificate.get()) != 1)
            return nullptr;
    }
    return store;
}

// Replaced as a whole when the additional CA changes; a connection that is setting up holds its
// own reference to the store it took.
std::mutex storeMutex;
Store currentStore;

// Made on first use, so that a program that never connects never reads the certificates.
X509_STORE* TakeCurrentStore(const OpenSslLibrary& ssl) {
    std::lock_guard<std::mutex> lock(storeMutex);
    if (!currentStore)
        currentStore = MakeStore(ssl, {});
    if (currentStore && ssl.store_up_ref(currentStore.get()) != 1)
        return nullptr;
    return currentStore.get();
}

}  // namespace

CURLcode UseTrustStore(CURL*, void* sslContext, void*) {
    const OpenSslLibrary* ssl = OpenSsl();
    X509_STORE* store = ssl ? TakeCurrentStore(*ssl) : nullptr;
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    // The context takes over the reference taken above.
    ssl->ctx_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

}  // namespace Internal

bool SetAdditionalCaFile(const std::string& path) {
    const Internal::OpenSslLibrary* ssl = Internal::OpenSsl();
    if (!ssl)
        return false;
    Internal::CertificateList certificates;
    if (!path.empty()) {
        certificates = Internal::ReadCertificates(*ssl, path);
        if (certificates.empty()) {
            VORN_HOOK_LOG("Quenby::SetAdditionalCaFile", Vorn::LogFailure)
                << "no certificate in the CA file " << path;
            return false;
        }
    }
    auto store = Internal::MakeStore(*ssl, certificates);
    if (!store)
        return false;
    std::lock_guard<std::mutex> lock(Internal::storeMutex);
    Internal::currentStore = std::move(store);
    return true;
}

}  // namespace Quenby
