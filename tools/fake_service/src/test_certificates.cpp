/*
 * Makes two self-signed P-256 authorities and three server certificates below them, and writes the
 * PEM files a TLS test needs. Issue builds a key and certificate in memory, signed with its own
 * key or with an issuer's, so MakeTestCertificates makes the authorities first. Of the two
 * authorities only the first is written out, so a client given caFile can build a chain for the
 * server and wrong-name certificates but not for the untrusted one. A failure that Check sees is
 * thrown as std::runtime_error, and files written before it stay in the folder.
 */
#include "vorn/fake_service/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Vorn::Testing {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Key and certificate stay together because an issuer lends both: its subject name and its private
// key. The deleters are function pointers, so the empty pointers must be given theirs here.
struct Issued {
    KeyPtr key{nullptr, &EVP_PKEY_free};
    CertificatePtr certificate{nullptr, &X509_free};
};

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void AddExtension(X509* certificate, X509* issuer, int id, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    Check(extension != nullptr, "extension");
    // The certificate takes a copy (-1 appends it), so the extension made here is still ours to
    // free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A CA when `issuer` is null (self-signed), else a server certificate with the given names.
Issued Issue(const std::string& commonName, const Issued* issuer, const char* altNames,
             long serial) {
    Issued made;
    made.key.reset(EVP_EC_gen("P-256"));
    Check(made.key != nullptr, "key");
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    // The field counts from zero: 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Starting an hour back keeps a slightly slow clock from finding the certificate not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509* signer = issuer ? issuer->certificate.get() : certificate;
    // The subject must be filled in by now: a self-signed certificate is its own signer and copies
    // its own subject as issuer.
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    X509_set_pubkey(certificate, made.key.get());
    if (issuer == nullptr) {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(certificate, signer, NID_subject_alt_name, altNames);
    }
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : made.key.get();
    // Signing comes last because the signature covers the names, the key and the extensions.
    // X509_sign gives the signature's size, or 0 on failure.
    Check(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "signature");
    return made;
}

void WriteCertificate(const std::string& path, X509* certificate) {
    FILE* file = std::fopen(path.c_str(), "w");
    Check(file != nullptr, "certificate file");
    const bool ok = PEM_write_X509(file, certificate) == 1;
    // Closed before Check can throw, so a failed write does not leak the handle.
    std::fclose(file);
    Check(ok, "certificate file");
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    Check(file != nullptr, "key file");
    // With no cipher the key is written unencrypted, so a server loads it without a passphrase.
    const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    Check(ok, "key file");
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& folder) {
    const Issued ca = Issue("Vellix Test CA", nullptr, nullptr, 1);
    const Issued stranger = Issue("Stranger CA", nullptr, nullptr, 2);
    const Issued server = Issue("127.0.0.1", &ca, "IP:127.0.0.1", 3);
    const Issued wrongName = Issue("wrong-host.invalid", &ca, "DNS:wrong-host.invalid", 4);
    // Has the same name and address as `server` and differs in its signer, so a refusal points to
    // the chain and not to the name.
    const Issued untrusted = Issue("127.0.0.1", &stranger, "IP:127.0.0.1", 5);

    TestCertificates files;
    files.caFile = folder + "/ca.pem";
    files.serverCertificate = folder + "/server.pem";
    files.serverKey = folder + "/server.key";
    files.wrongNameCertificate = folder + "/wrongname.pem";
    files.wrongNameKey = folder + "/wrongname.key";
    files.untrustedCertificate = folder + "/untrusted.pem";
    files.untrustedKey = folder + "/untrusted.key";
    WriteCertificate(files.caFile, ca.certificate.get());
    WriteCertificate(files.serverCertificate, server.certificate.get());
    WriteKey(files.serverKey, server.key.get());
    WriteCertificate(files.wrongNameCertificate, wrongName.certificate.get());
    WriteKey(files.wrongNameKey, wrongName.key.get());
    WriteCertificate(files.untrustedCertificate, untrusted.certificate.get());
    WriteKey(files.untrustedKey, untrusted.key.get());
    return files;
}

}  // namespace Vorn::Testing
