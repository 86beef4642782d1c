#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace Quenby::Internal {

// The OpenSSL entry points this library calls itself (download digests, the trust store), looked
// up at their first use instead of at program start: libcrypto alone costs every start over four
// thousand symbol relocations, while most runs of a program neither download nor connect.
// libcurl, once opened, brings the same libraries, so the objects made here are the ones its
// connections use.
struct OpenSslLibrary {
    // libcrypto
    decltype(&::EVP_MD_CTX_new) md_ctx_new;
    decltype(&::EVP_MD_CTX_free) md_ctx_free;
    decltype(&::EVP_md5) md5;
    decltype(&::EVP_DigestInit_ex) digest_init;
    decltype(&::EVP_DigestUpdate) digest_update;
    decltype(&::EVP_DigestFinal_ex) digest_final;
    decltype(&::PEM_read_X509) pem_read_x509;
    decltype(&::X509_free) x509_free;
    decltype(&::X509_STORE_new) store_new;
    decltype(&::X509_STORE_free) store_free;
    decltype(&::X509_STORE_up_ref) store_up_ref;
    decltype(&::X509_STORE_set_default_paths) store_set_default_paths;
    decltype(&::X509_STORE_add_cert) store_add_cert;
    // libssl
    decltype(&::SSL_CTX_set_cert_store) ctx_set_cert_store;
};

// Opens libcrypto and libssl on the first call. Null, with the reason logged, when a library or
// one of its entry points cannot be found.
const OpenSslLibrary* OpenSsl();

}  // namespace Quenby::Internal
