/*
 * Exercises the shared HTTPSettings: trusted certificate files, the trust bundle they build, and
 * host mappings that send connections elsewhere while the URL keeps its name. Requests run through
 * load() against local TestHttpServer instances, some over TLS with generated certificates.
 * Results are read from the RecordingDelegate's events, body and error. Cases within one test
 * share the settings, so the certificate loop clears certificates and mappings before each case.
 */
#include "NetTestSupport.h"

#include "platform/net/URLError.h"
#include "support/TempDirectory.h"
#include "support/TestCertificate.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace quillet::testing {
namespace {

using Events = std::vector<std::string>;

// Holds the generated certificate files and the DER and garbage files written by the tests.
class HTTPSettingsTest : public NetTest {
protected:
    TempDirectory directory_;
};

// Answers with the Host header it received, so a test sees which name, and which port if any, the
// client sent.
HttpResponse answerWithHost(const HttpRequest& request) {
    return HttpResponse::text("host " + request.header("Host"));
}

// A nullopt body means the load must fail with errorCode; otherwise it must finish with that body.
struct TlsCase {
    const char* name;
    std::vector<std::string> certificateHosts;
    enum class Trust { Nothing, ServerCertificate, OtherCertificate } trust;
    std::string host; // empty: https://127.0.0.1:<port>; else mapped to the server
    std::optional<std::string> body;
    std::int64_t errorCode = 0;
};

TEST_F(HTTPSettingsTest, ServerCertificatesAreAlwaysVerified) {
    using Trust = TlsCase::Trust;
    // "{port}" marks the server's port, known only once the server runs, and is filled in before
    // comparing.
    const TlsCase cases[] = {
        {"untrusted self-signed certificate",
         {"localhost"},
         Trust::Nothing,
         "",
         std::nullopt,
         URLErrorServerCertificateUntrusted},
        {"another certificate trusted",
         {"localhost"},
         Trust::OtherCertificate,
         "",
         std::nullopt,
         URLErrorServerCertificateUntrusted},
        {"trusted after addTrustedCertificateFile",
         {"localhost"},
         Trust::ServerCertificate,
         "",
         "host 127.0.0.1:{port}"},
        {"trusted, reached through a host mapping",
         {"sandbox.quillet.test"},
         Trust::ServerCertificate,
         "sandbox.quillet.test",
         "host sandbox.quillet.test"},
        {"trusted, but issued for another name",
         {"localhost"},
         Trust::ServerCertificate,
         "other.quillet.test",
         std::nullopt,
         URLErrorServerCertificateUntrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPSettings::shared().removeAllTrustedCertificates();
        HTTPSettings::shared().removeAllHostMappings();
        // The server presents the certificate issued for certificateHosts. other is a separate
        // certificate, used only where the wrong one is trusted.
        TestCertificate certificate(directory_.path(), c.certificateHosts);
        TestCertificate other(directory_.path());
        TestHttpServer server(answerWithHost, &certificate);
        if (c.trust == Trust::ServerCertificate) {
            ASSERT_TRUE(
                HTTPSettings::shared().addTrustedCertificateFile(certificate.certificatePath()));
        }
        if (c.trust == Trust::OtherCertificate) {
            ASSERT_TRUE(HTTPSettings::shared().addTrustedCertificateFile(other.certificatePath()));
        }
        std::string url = server.url("/secure");
        if (!c.host.empty()) {
            // Sends connections for c.host on port 443 to the local server, while the https URL
            // keeps c.host as its name. The "another name" case therefore fails, as its
            // certificate was issued for localhost.
            HTTPSettings::shared().mapHost(c.host, 443, "127.0.0.1", server.port());
            url = "https://" + c.host + "/secure";
        }

        auto delegate = load(URLRequest(url), {});
        if (c.body) {
            EXPECT_EQ(delegate->events.back(), "finish");
            std::string expected = *c.body;
            // 6 is the length of "{port}".
            if (auto at = expected.find("{port}"); at != std::string::npos)
                expected.replace(at, 6, std::to_string(server.port()));
            EXPECT_EQ(delegate->bodyText(), expected);
        } else {
            ASSERT_TRUE(delegate->error);
            EXPECT_EQ(delegate->error->code, c.errorCode);
            // The error names the URL as requested, including a mapped host name.
            EXPECT_EQ(delegate->error->userInfo.find(kURLErrorFailingURLStringKey)->asString(),
                      url);
            // A failed TLS check leaves no response at all.
            EXPECT_EQ(delegate->response, std::nullopt);
        }
    }
}

// No trust bundle is set until a certificate is added. After that, the bundle is text that ends
// with the added file and, when libcurl's built-in CA file is readable, begins with that file's
// contents.
TEST_F(HTTPSettingsTest, AddedCertificatesComeOnTopOfTheSystemBundle) {
    EXPECT_EQ(HTTPSettings::shared().snapshot().trustBundle, nullptr);
    TestCertificate certificate(directory_.path());
    ASSERT_TRUE(HTTPSettings::shared().addTrustedCertificateFile(certificate.certificatePath()));
    auto bundle = HTTPSettings::shared().snapshot().trustBundle;
    ASSERT_NE(bundle, nullptr);
    std::string added = readTextFile(certificate.certificatePath());
    EXPECT_TRUE(bundle->ends_with(added));
    // The CA bundle path libcurl was built with, which may be null; only the first 1000 bytes of
    // that file are compared.
    const char* systemFile = curl_version_info(CURLVERSION_NOW)->cainfo;
    if (systemFile && access(systemFile, R_OK) == 0) {
        EXPECT_TRUE(bundle->starts_with(readTextFile(systemFile).substr(0, 1000)));
    }
    HTTPSettings::shared().removeAllTrustedCertificates();
    EXPECT_EQ(HTTPSettings::shared().snapshot().trustBundle, nullptr);
}

TEST_F(HTTPSettingsTest, TrustedCertificateFilesMustHoldACertificate) {
    TestCertificate certificate(directory_.path());
    // The same certificate is written out again in DER form, so both encodings are tried.
    // PEM_read_X509 parses the PEM file and i2d_X509_fp writes the DER copy.
    std::string der = directory_.file("server.der");
    {
        FILE* in = fopen(certificate.certificatePath().c_str(), "r");
        X509* x509 = PEM_read_X509(in, nullptr, nullptr, nullptr);
        fclose(in);
        FILE* out = fopen(der.c_str(), "wb");
        i2d_X509_fp(out, x509);
        fclose(out);
        X509_free(x509);
    }
    writeTextFile(directory_.file("garbage.pem"), "not a certificate\n");
    struct Case {
        const char* name;
        std::string path;
        bool accepted;
    };
    const Case cases[] = {
        {"PEM", certificate.certificatePath(), true},
        {"DER", der, true},
        {"no certificate in the file", directory_.file("garbage.pem"), false},
        {"missing file", directory_.file("missing.pem"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto trusted = HTTPSettings::shared().addTrustedCertificateFile(c.path);
        EXPECT_EQ(trusted.has_value(), c.accepted);
        // A refused file must come with a non-empty description.
        if (!trusted) {
            EXPECT_FALSE(trusted.error().localizedDescription().empty());
        }
    }
}

TEST_F(HTTPSettingsTest, MappedHostKeepsItsNameAndTheLatestMappingWins) {
    TestHttpServer server(answerWithHost);
    // This first mapping points at a closed port; the next one replaces it, so the request still
    // reaches the server.
    HTTPSettings::shared().mapHost("api.quillet.test", 80, "127.0.0.1",
                                   TestHttpServer::closedPort());
    HTTPSettings::shared().mapHost("api.quillet.test", 80, "127.0.0.1", server.port());
    // The prefix strips scheme and host from logged URLs, so events show "/v1".
    auto delegate = load(URLRequest("http://api.quillet.test/v1"), "http://api.quillet.test");
    EXPECT_EQ(delegate->events, (Events{"willSend GET /v1", "response 200", "data", "finish"}));
    // The Host header keeps the mapped name and no port, since 80 is the default for http.
    EXPECT_EQ(delegate->bodyText(), "host api.quillet.test");

    HTTPSettings::shared().removeAllHostMappings();
    auto unmapped = load(URLRequest("http://api.quillet.test/v1"), {});
    ASSERT_TRUE(unmapped->error);
    // Without the mapping, the name does not resolve.
    EXPECT_EQ(unmapped->error->code, URLErrorCannotFindHost);
}

TEST_F(HTTPSettingsTest, AHostMappedOnEveryPortGoesThereUnlessALaterMappingSaysOtherwise) {
    TestHttpServer first(answerWithHost);
    TestHttpServer second(answerWithHost);
    struct Step {
        const char* name;
        std::string host;
        int port;
        const TestHttpServer* to;
        // Which server the requests for port 80 and port 8080 reach.
        const TestHttpServer* port80;
        const TestHttpServer* port8080;
    };
    // Step by step: every port to first sends both ports there. Mapping 8080 to second then moves
    // that port alone. A later every-port mapping to second overrides the 8080 one as well.
    // Mapping 80 back to first leaves 8080 on second. The capitals in step one show that names are
    // compared without case.
    const Step steps[] = {
        {"every port, named in capitals", "API.quillet.test", HTTPSettings::kAnyPort, &first,
         &first, &first},
        {"one port after it", "api.quillet.test", 8080, &second, &first, &second},
        {"every port again", "api.quillet.test", HTTPSettings::kAnyPort, &second, &second, &second},
        {"one port back", "api.quillet.test", 80, &first, &first, &second},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        HTTPSettings::shared().mapHost(step.host, step.port, "127.0.0.1", step.to->port());
        for (auto [url, server] : {std::pair{"http://api.quillet.test/v1", step.port80},
                                   std::pair{"http://api.quillet.test:8080/v1", step.port8080}}) {
            // Both servers give the same body, so counting the expected server's requests proves
            // which one answered.
            std::size_t before = server->requestCount();
            auto delegate = load(URLRequest(url), {});
            EXPECT_EQ(delegate->events.back(), "finish") << url;
            EXPECT_EQ(server->requestCount(), before + 1) << url;
        }
    }
    // The final mappings in libcurl's connect-to form, host:port:address:port, where an empty port
    // matches any port. The name is stored in lower case, the 8080 entry is gone after the
    // every-port remap, and the port-80 entry comes first.
    EXPECT_EQ(
        HTTPSettings::shared().snapshot().connectTo,
        (std::vector<std::string>{"api.quillet.test:80:127.0.0.1:" + std::to_string(first.port()),
                                  "api.quillet.test::127.0.0.1:" + std::to_string(second.port())}));
}

} // namespace
} // namespace quillet::testing
