#include "openssl_library.h"

#include "vorn/system/resident_library.h"

namespace Quenby::Internal {

const OpenSslLibrary* OpenSsl() {
    using Vorn::Entry;
    using L = OpenSslLibrary;
    // The names under which the system keeps the OpenSSL of the headers built against (3.x). The
    // table and the objects made through it outlive any one caller.
    static const Vorn::ResidentTable<OpenSslLibrary> ssl(
        "Quenby::OpenSsl", "no OpenSSL", nullptr,
        Vorn::EntriesOf("libcrypto.so.3", Entry("EVP_MD_CTX_new", &L::md_ctx_new),
                        Entry("EVP_MD_CTX_free", &L::md_ctx_free), Entry("EVP_md5", &L::md5),
                        Entry("EVP_DigestInit_ex", &L::digest_init),
                        Entry("EVP_DigestUpdate", &L::digest_update),
                        Entry("EVP_DigestFinal_ex", &L::digest_final),
                        Entry("PEM_read_X509", &L::pem_read_x509),
                        Entry("X509_free", &L::x509_free), Entry("X509_STORE_new", &L::store_new),
                        Entry("X509_STORE_free", &L::store_free),
                        Entry("X509_STORE_up_ref", &L::store_up_ref),
                        Entry("X509_STORE_set_default_paths", &L::store_set_default_paths),
                        Entry("X509_STORE_add_cert", &L::store_add_cert)),
        Vorn::EntriesOf("libssl.so.3", Entry("SSL_CTX_set_cert_store", &L::ctx_set_cert_store)));
    return ssl.Get();
}

}  // namespace Quenby::Internal
