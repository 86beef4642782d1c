/*
 * Keeps a process-wide list of extra CA certificates and copies it into the trust store of a
 * connection's SSL context. SetAdditionalCaFile parses a PEM file and swaps the list in under a
 * mutex; AddAdditionalCa takes a snapshot of it for the connection being set up. A change
 * therefore affects only connections whose hook runs after it.
 */
#include "additional_ca.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace Quenby {
namespace Internal {
namespace {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;
using CertificateList = std::vector<Certificate>;

// Replaced as a whole, so that a connection that is setting up keeps the list it took.
std::mutex listMutex;
// Null while no additional CA is set; a list stored here is never empty.
std::shared_ptr<const CertificateList> additionalList;

std::shared_ptr<const CertificateList> CurrentList() {
    std::lock_guard<std::mutex> lock(listMutex);
    return additionalList;
}

// Reading stops at the first null, which comes at the end of the file or at a block that does not
// parse; certificates read before it are kept. An unopened file gives an empty list.
CertificateList ReadCertificates(const std::string& path) {
    CertificateList certificates;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return certificates;
    while (X509* certificate = PEM_read_X509(file.get(), nullptr, nullptr, nullptr))
        certificates.emplace_back(certificate);
    return certificates;
}

}  // namespace

CURLcode AddAdditionalCa(CURL*, void* sslContext, void*) {
    const auto list = CurrentList();
    if (!list)
        return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // The store takes its own reference to each certificate, so the list may go away afterwards.
    for (const auto& certificate : *list) {
        // A certificate the store already holds is accepted as it is.
        if (X509_STORE_add_cert(store, certificate.get()) != 1)
            return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

}  // namespace Internal

bool SetAdditionalCaFile(const std::string& path) {
    if (path.empty()) {
        std::lock_guard<std::mutex> lock(Internal::listMutex);
        Internal::additionalList.reset();
        return true;
    }
    // The file is read before the lock is taken, so connections being set up do not wait for the
    // disk.
    auto certificates =
        std::make_shared<Internal::CertificateList>(Internal::ReadCertificates(path));
    if (certificates->empty()) {
        VORN_HOOK_LOG("Quenby::SetAdditionalCaFile", Vorn::LogFailure)
            << "no certificate in the CA file " << path;
        return false;
    }
    std::lock_guard<std::mutex> lock(Internal::listMutex);
    Internal::additionalList = std::move(certificates);
    return true;
}

}  // namespace Quenby
