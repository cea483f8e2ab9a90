/*
 * Checks the TLS certificate and key the sandbox keeps on disk, with OpenSSL doing the
 * verification a client would. Helpers read PEM files, forge certificates signed with the
 * sandbox's key, and verify a presented certificate against a store that holds only the sandbox
 * certificate. One test checks which hosts that certificate is accepted for and that forged ones
 * fail. The other builds several Sandboxes in turn over one home directory and checks which files
 * remain, the key's permissions, and when the key and certificate are kept or replaced.
 */
#include "sandbox/Sandbox.h"

#include "support/TempDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <set>
#include <sys/stat.h>

namespace quillet::testing {
namespace {

using namespace sandbox;

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Certificate readCertificate(const std::string& path) {
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "r"), fclose);
    // Null when the file cannot be opened or does not parse as a PEM certificate. The file is
    // closed when the function returns.
    return {file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr, X509_free};
}

Key readKey(const std::string& path) {
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "r"), fclose);
    return {file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr,
            EVP_PKEY_free};
}

// A certificate for `host` that whoever holds `key` could make, naming `issuer` as its issuer.
Certificate forge(const std::string& host, X509* issuer, EVP_PKEY* key) {
    // The forged certificate gets its own fresh P-256 key; only its signature comes from `key`.
    Key ownKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Certificate forged(X509_new(), X509_free);
    // Version value 2 means an X.509 v3 certificate, which is needed to carry the name extension.
    X509_set_version(forged.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(forged.get()), 7);
    // Valid from an hour ago until an hour ahead, so the dates never cause a rejection.
    X509_gmtime_adj(X509_getm_notBefore(forged.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(forged.get()), 3600);
    X509_set_pubkey(forged.get(), ownKey.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(forged.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
    X509_set_issuer_name(forged.get(), X509_get_subject_name(issuer));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context names the issuer and the subject, so the subject alternative name extension is
    // built for this certificate.
    X509V3_set_ctx(&context, issuer, forged.get(), nullptr, nullptr, 0);
    X509_EXTENSION* names =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, ("DNS:" + host).c_str());
    X509_add_ext(forged.get(), names, -1);
    X509_EXTENSION_free(names);
    // Signed with `key`, so the result is a certificate that whoever holds the sandbox key could
    // issue.
    X509_sign(forged.get(), key, EVP_sha256());
    return forged;
}

// Whether a TLS client that trusts only `trusted` accepts `presented` for `host`, checked as
// the device's transport checks a server (OpenSSL, server purpose, host name).
bool accepted(X509* trusted, X509* presented, const std::string& host) {
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    // The sandbox certificate is the only trust anchor in the store.
    X509_STORE_add_cert(store.get(), trusted);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    X509_STORE_CTX_init(context.get(), store.get(), presented, nullptr);
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // A literal IP address is checked against the address entries; any other name is checked
    // against host names.
    if (host == "127.0.0.1")
        X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
    else
        X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
    // Only a return of 1 counts as accepted; 0 and negative results both mean rejected.
    return X509_verify_cert(context.get()) == 1;
}

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class SandboxCertificateTest : public ::testing::Test {
protected:
    SandboxConfiguration configuration(std::vector<std::string> names) const {
        // Only the directory and the host names are set; the other configuration members stay
        // empty.
        return {directory, std::move(names), {}, {}, {}, {}};
    }
    std::string file(const std::string& name) const { return directory + "/" + name; }

    TempDirectory home;
    // Initialized from home, which is declared first and so already exists.
    std::string directory = home.path() + "/Sandbox";
};

TEST_F(SandboxCertificateTest, TheSandboxVouchesForItsOwnNamesOnly) {
    Sandbox box(configuration({"connect.jovex.example", "connect2.jovex.example"}));
    Certificate certificate = readCertificate(box.certificatePath());
    // The key is read by its fixed file name in the sandbox directory.
    Key key = readKey(file("sandbox.key"));
    ASSERT_TRUE(certificate && key);

    struct Case {
        const char* name;
        Certificate presented;
        std::string host;
        bool accepted;
    };
    // Copies of the sandbox certificate are expected to pass for each configured name and for the
    // loopback address, but for no other host.
    Case cases[] = {
        {"the sandbox, by name", Certificate(X509_dup(certificate.get()), X509_free),
         "connect.jovex.example", true},
        {"the sandbox, second name", Certificate(X509_dup(certificate.get()), X509_free),
         "connect2.jovex.example", true},
        {"the sandbox, by address", Certificate(X509_dup(certificate.get()), X509_free),
         "127.0.0.1", true},
        {"the sandbox as another host", Certificate(X509_dup(certificate.get()), X509_free),
         "bank.example", false},
        // Whoever reads the sandbox's key must not be able to speak for any other host, nor
        // mint more certificates for the sandbox's own.
        {"signed by the sandbox key for another host",
         forge("bank.example", certificate.get(), key.get()), "bank.example", false},
        {"signed by the sandbox key for a sandbox name",
         forge("connect.jovex.example", certificate.get(), key.get()), "connect.jovex.example",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accepted(certificate.get(), c.presented.get(), c.host), c.accepted);
    }
}

TEST_F(SandboxCertificateTest, OnePrivatePairPerHomeIsKeptFromRunToRun) {
    // What earlier versions left behind, one world-readable pair per run.
    writeTextFile(file("local-server-17.key"), "old key\n");
    writeTextFile(file("local-server-17.crt"), "old certificate\n");
    // After each run only these three files should remain, so the old pair must be gone.
    const std::set<std::string> expected{"requests.jsonl", "sandbox.crt", "sandbox.key"};
    auto keyMode = [&] {
        struct stat status {};
        stat(file("sandbox.key").c_str(), &status);
        // Keeps only the permission bits. If stat fails, status stays zeroed and 0 is returned.
        return status.st_mode & 0777;
    };

    std::string first;
    {
        Sandbox box(configuration({"connect.jovex.example"}));
        first = readTextFile(box.certificatePath());
    }
    EXPECT_EQ(filesIn(directory), expected);
    EXPECT_EQ(keyMode(), 0600u);
    std::string key = readTextFile(file("sandbox.key"));
    {
        Sandbox again(configuration({"connect.jovex.example"}));
        // A second Sandbox with the same names reuses the certificate, and the check below shows
        // it reuses the key too.
        EXPECT_EQ(readTextFile(again.certificatePath()), first);
    }
    EXPECT_EQ(readTextFile(file("sandbox.key")), key);

    // A new name gets a certificate that carries it, in the same place.
    {
        Sandbox extended(configuration({"connect.jovex.example", "www.pavo.example"}));
        Certificate certificate = readCertificate(extended.certificatePath());
        // X509_check_host returns 1 when the certificate covers the name.
        EXPECT_EQ(X509_check_host(certificate.get(), "www.pavo.example", 0, 0, nullptr), 1);
    }
    EXPECT_EQ(filesIn(directory), expected);

    // A key others could read is not trusted again: it is replaced, privately.
    chmod(file("sandbox.key").c_str(), 0644);
    std::string exposed = readTextFile(file("sandbox.key"));
    { Sandbox replaced(configuration({"connect.jovex.example", "www.pavo.example"})); }
    // The key that had mode 0644 is replaced by a new one with mode 0600, and no extra files
    // appear.
    EXPECT_NE(readTextFile(file("sandbox.key")), exposed);
    EXPECT_EQ(keyMode(), 0600u);
    EXPECT_EQ(filesIn(directory), expected);
}

} // namespace
} // namespace quillet::testing
