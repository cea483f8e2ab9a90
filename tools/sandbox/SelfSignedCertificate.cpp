/*
 * Creates and reuses self-signed P-256 leaf certificates and their keys as PEM files for local
 * HTTPS servers. The constructor always makes a fresh pair under a random name. kept reuses the
 * pair stored under a fixed name when reusable finds it suitable, and otherwise makes a new one in
 * its place. make writes the key first and the certificate second, each through writePEM's
 * temporary file and rename. Any OpenSSL or file failure throws std::runtime_error through check.
 */
#include "sandbox/SelfSignedCertificate.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::sandbox {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Certificates are valid for thirty days; a kept pair is remade once less than a day of that is
// left.
constexpr long kValidity = 30L * 24 * 3600;
constexpr long kRenewBefore = 24L * 3600;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("SelfSignedCertificate: ") + what + " failed");
}

// The certificate is both issuer and subject in the context, which the "hash" subject key
// identifier uses to find the public key. X509_add_ext stores a copy, so the extension made here
// is freed afterwards.
void addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "making an extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Writes a PEM file under a temporary name with `mode` from its creation on, then moves it into
// place: a reader never sees half a file, and a key is never readable by others.
void writePEM(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write) {
    // A leftover temporary file from an earlier failed write is removed first; otherwise O_EXCL
    // would refuse to create it.
    std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL fails rather than open an existing file or follow a link at that name, and mode
    // applies from creation, reduced by the umask.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    check(fd >= 0, "creating a PEM file");
    std::unique_ptr<FILE, decltype(&fclose)> file(fdopen(fd, "w"), fclose);
    // If fdopen failed, no FILE owns the descriptor, so it is closed directly.
    if (!file) ::close(fd);
    check(file != nullptr, "opening a PEM file");
    // The PEM writers return 1 on success. fsync makes the data durable before the rename makes it
    // visible.
    check(write(file.get()) == 1 && fflush(file.get()) == 0 && fsync(fd) == 0,
          "writing a PEM file");
    file.reset();
    check(std::rename(temporary.c_str(), path.c_str()) == 0, "renaming a PEM file");
}

// The names a certificate is for: "IP:127.0.0.1" and "DNS:<name>" for each host name.
std::vector<std::string> wantedNames(const std::vector<std::string>& hostNames) {
    // Sorted and deduplicated so the list compares equal to namesOf's sorted list. A host name
    // given twice yields the same list as one given once.
    std::vector<std::string> names{"IP:127.0.0.1"};
    for (const std::string& host : hostNames)
        names.push_back("DNS:" + host);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> namesOf(X509* certificate) {
    std::vector<std::string> names;
    auto* list = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    // A certificate without the extension gives a null list and therefore an empty result.
    for (int i = 0; list && i < sk_GENERAL_NAME_num(list); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(list, i);
        if (name->type == GEN_DNS) {
            const ASN1_IA5STRING* dns = name->d.dNSName;
            names.push_back("DNS:" + std::string(reinterpret_cast<const char*>(dns->data),
                                                 static_cast<std::size_t>(dns->length)));
        } else if (name->type == GEN_IPADD && name->d.iPAddress->length == 4) {
            const unsigned char* a = name->d.iPAddress->data;
            names.push_back("IP:" + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                            std::to_string(a[2]) + "." + std::to_string(a[3]));
        } else {
            // Any other kind of name, including an IPv6 address, is recorded as "other", which
            // never matches a wanted name and so causes a new pair to be made.
            names.push_back("other");
        }
    }
    GENERAL_NAMES_free(list);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the pair at these paths can serve again: a private key that belongs to a leaf
// certificate for exactly `names`, valid now and for at least another day.
bool reusable(const std::string& certificatePath, const std::string& keyPath,
              const std::vector<std::string>& names) {
    // The key must belong to the effective user and be owner-only; any group or other permission
    // bit rules it out.
    struct stat keyStatus {};
    if (::stat(keyPath.c_str(), &keyStatus) != 0 || (keyStatus.st_mode & 077) != 0 ||
        keyStatus.st_uid != ::geteuid())
        return false;
    std::unique_ptr<FILE, decltype(&fclose)> certificateFile(fopen(certificatePath.c_str(), "r"),
                                                             fclose);
    std::unique_ptr<FILE, decltype(&fclose)> keyFile(fopen(keyPath.c_str(), "r"), fclose);
    if (!certificateFile || !keyFile) return false;
    Certificate certificate(PEM_read_X509(certificateFile.get(), nullptr, nullptr, nullptr),
                            X509_free);
    Key key(PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The private key must be the one that matches the certificate's public key.
    if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1)
        return false;
    // The pair is reused only if it is not a CA, its names equal the wanted list exactly, it is
    // already valid, and it will still be valid a day from now. A certificate that expires in 20
    // hours is remade.
    time_t renewal = time(nullptr) + kRenewBefore;
    return X509_check_ca(certificate.get()) == 0 && namesOf(certificate.get()) == names &&
           X509_cmp_current_time(X509_get0_notBefore(certificate.get())) < 0 &&
           X509_cmp_time(X509_get0_notAfter(certificate.get()), &renewal) > 0;
}

// Reads eight random bytes big-endian and clears the top bit, so the value stays below 2^63.
std::uint64_t randomSerial() {
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial) == 1, "drawing a serial number");
    std::uint64_t serialNumber = 0;
    for (unsigned char byte : serial)
        serialNumber = (serialNumber << 8) | byte;
    return serialNumber & 0x7fffffffffffffffULL;
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::string& directory,
                                             const std::vector<std::string>& hostNames) {
    // Each instance draws a random name, so instances in one directory get distinct files unless
    // two draws collide.
    std::string name = "local-server-" + std::to_string(randomSerial());
    certificatePath_ = directory + "/" + name + ".crt";
    keyPath_ = directory + "/" + name + ".key";
    make(hostNames, "Quillet " + name);
}

SelfSignedCertificate SelfSignedCertificate::kept(const std::string& directory,
                                                  const std::string& name,
                                                  const std::vector<std::string>& hostNames) {
    SelfSignedCertificate pair;
    pair.certificatePath_ = directory + "/" + name + ".crt";
    pair.keyPath_ = directory + "/" + name + ".key";
    // A remade certificate's common name gets a random suffix, so it differs from the earlier one
    // in name as well as in serial.
    if (!reusable(pair.certificatePath_, pair.keyPath_, wantedNames(hostNames)))
        pair.make(hostNames, "Quillet " + name + " " + std::to_string(randomSerial()));
    return pair;
}

void SelfSignedCertificate::make(const std::vector<std::string>& hostNames,
                                 const std::string& commonName) {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "making a key");
    Certificate certificate(X509_new(), X509_free);

    // Version value 2 means X.509 v3, which the extensions added below need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), randomSerial());
    // Backdated one hour, so a clock running slightly behind this one already accepts the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidity);
    X509_set_pubkey(certificate.get(), key.get());

    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Issuer equals subject, because the certificate is signed with its own key.
    X509_set_issuer_name(certificate.get(), subject);

    std::string alternativeNames;
    for (const std::string& name : wantedNames(hostNames))
        alternativeNames += (alternativeNames.empty() ? "" : ",") + name;
    addExtension(certificate.get(), NID_subject_alt_name, alternativeNames);
    // A leaf: whoever trusts it trusts these names only, never a certificate its key signs.
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing");

    // The key is written before the certificate. If writing the certificate then fails, the old
    // certificate no longer matches the new key, and reusable rejects the pair on the next call.
    writePEM(keyPath_, 0600, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writePEM(certificatePath_, 0644, [&](FILE* f) { return PEM_write_X509(f, certificate.get()); });
}

} // namespace quillet::sandbox
