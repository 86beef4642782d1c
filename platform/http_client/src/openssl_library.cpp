#include "openssl_library.h"

#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"

namespace Quenby::Internal {
namespace {

// The names under which the system keeps the OpenSSL of the headers built against (3.x).
constexpr const char* kCryptoLibraryName = "libcrypto.so.3";
constexpr const char* kSslLibraryName = "libssl.so.3";

bool FindCrypto(Vorn::ResidentLibrary& crypto, OpenSslLibrary& ssl, std::string& error) {
    return crypto.Find("EVP_MD_CTX_new", ssl.md_ctx_new, error) &&
           crypto.Find("EVP_MD_CTX_free", ssl.md_ctx_free, error) &&
           crypto.Find("EVP_md5", ssl.md5, error) &&
           crypto.Find("EVP_DigestInit_ex", ssl.digest_init, error) &&
           crypto.Find("EVP_DigestUpdate", ssl.digest_update, error) &&
           crypto.Find("EVP_DigestFinal_ex", ssl.digest_final, error) &&
           crypto.Find("PEM_read_X509", ssl.pem_read_x509, error) &&
           crypto.Find("X509_free", ssl.x509_free, error) &&
           crypto.Find("X509_STORE_new", ssl.store_new, error) &&
           crypto.Find("X509_STORE_free", ssl.store_free, error) &&
           crypto.Find("X509_STORE_up_ref", ssl.store_up_ref, error) &&
           crypto.Find("X509_STORE_set_default_paths", ssl.store_set_default_paths, error) &&
           crypto.Find("X509_STORE_add_cert", ssl.store_add_cert, error);
}

bool FindSsl(Vorn::ResidentLibrary& library, OpenSslLibrary& ssl, std::string& error) {
    return library.Find("SSL_CTX_set_cert_store", ssl.ctx_set_cert_store, error);
}

const OpenSslLibrary* Open() {
    // Kept loaded for the life of the process: the table and the objects made through it outlive
    // any one caller.
    static Vorn::ResidentLibrary crypto(kCryptoLibraryName);
    static Vorn::ResidentLibrary library(kSslLibraryName);
    static OpenSslLibrary ssl{};
    std::string error;
    if (!FindCrypto(crypto, ssl, error) || !FindSsl(library, ssl, error)) {
        VORN_HOOK_LOG("Quenby::OpenSsl", Vorn::LogFailure) << "no OpenSSL: " << error;
        return nullptr;
    }
    return &ssl;
}

}  // namespace

const OpenSslLibrary* OpenSsl() {
    static const OpenSslLibrary* const ssl = Open();
    return ssl;
}

}  // namespace Quenby::Internal
