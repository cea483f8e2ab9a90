#include "sandbox/SelfSignedCertificate.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace quillet::sandbox {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("SelfSignedCertificate: ") + what + " failed");
}

void addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "making an extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

void writePEM(const std::string& path, const std::function<int(FILE*)>& write) {
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "w"), fclose);
    check(file != nullptr, "opening a PEM file");
    check(write(file.get()) == 1, "writing a PEM file");
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::string& directory,
                                             const std::vector<std::string>& hostNames) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "making a key");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);

    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    std::uint64_t serialNumber = 0;
    for (unsigned char byte : serial)
        serialNumber = (serialNumber << 8) | byte;
    serialNumber &= 0x7fffffffffffffffULL;
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serialNumber);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());

    std::string commonName = "Quillet local server " + std::to_string(serialNumber);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);

    std::string alternativeNames = "IP:127.0.0.1";
    for (const std::string& host : hostNames)
        alternativeNames += ",DNS:" + host;
    addExtension(certificate.get(), NID_subject_alt_name, alternativeNames);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing");

    certificatePath_ = directory + "/local-server-" + std::to_string(serialNumber) + ".crt";
    keyPath_ = directory + "/local-server-" + std::to_string(serialNumber) + ".key";
    writePEM(certificatePath_, [&](FILE* f) { return PEM_write_X509(f, certificate.get()); });
    writePEM(keyPath_, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

} // namespace quillet::sandbox
