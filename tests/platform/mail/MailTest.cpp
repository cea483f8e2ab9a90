/*
 * Tests MailService and MailComposeViewController. Sending to the default outbox writes a MIME
 * message file, whose parts are decoded back and compared with what was sent. An SMTP account
 * talks to SmtpServer, a small single-connection server on the loopback address, and the composer
 * reports its outcome to its delegate. section, after, decodeQuotedPrintable and decodeBase64 take
 * the written message apart, and the fixture points the device home at a temporary folder so the
 * outbox lives there.
 */
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MailService.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;

namespace {
MailMessage sampleMessage() {
    MailMessage m;
    m.to = {"reader@example.org"};
    m.subject = "Quillet Readings";
    // The body holds "=" and a non-ASCII letter, so quoted-printable encoding has to escape both.
    m.body = "Quillet App Readings\n\nMagnitude = 48.3\nTime = 12:00:00 \n= café";
    Bytes icon;
    // Byte values wrap past 255; for example, i = 37 gives 259, stored as 3, so the attachment
    // holds a spread of byte values rather than plain text.
    for (int i = 0; i < 300; ++i)
        icon.push_back(static_cast<std::uint8_t>(i * 7));
    m.attachments.push_back({icon, "image/png", "57IconNEW"});
    return m;
}

// Returns the text between the first from and the next to after it. The result is empty if from is
// absent, and runs to the end of the text if to is absent, because find then returns npos.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    auto start = text.find(from);
    if (start == std::string::npos) return {};
    start += from.size();
    return text.substr(start, text.find(to, start) - start);
}

std::string after(const std::string& text, const std::string& from) {
    auto start = text.find(from);
    return start == std::string::npos ? std::string() : text.substr(start + from.size());
}

// Soft line breaks ("=" followed by CRLF) are dropped, and "=" with two hex digits becomes that
// byte, as "=3D" gives "=". Bare CRs are dropped too, so CRLF line ends come out as "\n".
std::string decodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (text[i] != '\r') {
            out += text[i];
        }
    }
    return out;
}

Bytes decodeBase64(std::string text) {
    // Line breaks are removed first, so the whole text decodes as one block.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    // EVP_DecodeBlock writes three bytes for every four characters, padding included, so the
    // buffer is sized for that and trimmed to the count it returns.
    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(n));
    // Each trailing "=" stands for one byte that EVP_DecodeBlock wrote as padding. For example, a
    // four-character block ending in "==" decodes to three bytes, and the two "=" remove two of
    // them, leaving one.
    while (!text.empty() && text.back() == '=') {
        out.pop_back();
        text.pop_back();
    }
    return out;
}

// A minimal SMTP server on 127.0.0.1 that accepts one message and keeps what it received.
// It answers EHLO with `extensions` (none by default: no STARTTLS, no AUTH).
class SmtpServer {
public:
    // Binding with port zero lets the system choose a free port, which getsockname then reports;
    // the serving thread starts last, once the socket and port are set.
    explicit SmtpServer(std::vector<std::string> extensions = {})
        : extensions_(std::move(extensions)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 1);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Joins the serving thread before the members are destroyed, since destroying a joinable
    // std::thread ends the program.
    ~SmtpServer() { received(); }
    int port() const { return port_; }
    // Everything the client sent, once its connection (or the wait for one) has ended.
    const std::string& received() {
        // Shutting down the listener wakes an accept that is still waiting for a client, so the
        // join cannot hang. Later calls find the thread already joined and just return the
        // transcript.
        if (thread_.joinable()) {
            shutdown(listener_, SHUT_RDWR);
            thread_.join();
            close(listener_);
        }
        return transcript;
    }

private:
    // Handles one client. Outside DATA, input is split at CRLF and each command is answered; after
    // DATA, everything up to CRLF.CRLF is one message, and the terminator's 5 bytes are consumed
    // instead of a line end's 2.
    void serve() {
        int c = accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        auto say = [&](const char* line) { (void)!write(c, line, strlen(line)); };
        say("220 test ESMTP\r\n");
        std::string buffer;
        bool inData = false;
        char chunk[4096];
        while (true) {
            ssize_t n = read(c, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            transcript.append(chunk, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = buffer.find(inData ? "\r\n.\r\n" : "\r\n")) != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + (inData ? 5 : 2));
                if (inData) {
                    inData = false;
                    say("250 queued\r\n");
                } else if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
                    for (const auto& extension : extensions_)
                        say(("250-" + extension + "\r\n").c_str());
                    say("250 test\r\n");
                } else if (line == "DATA") {
                    inData = true;
                    say("354 go ahead\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                    close(c);
                    return;
                } else {
                    // Every other command, such as MAIL FROM and RCPT TO, is simply accepted.
                    say("250 ok\r\n");
                }
            }
        }
        close(c);
    }
    std::vector<std::string> extensions_;
    std::string transcript;
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

class Mail : public ::testing::Test {
protected:
    // Set in SetUp, once the environment exists, so the outbox lives in this test's temporary
    // home.
    void SetUp() override { DeviceHome::configure(home.path(), "com.ostrelapps.quillet"); }
    TempDirectory home;
    PlatformEnvironment environment{TimeSource::System};
};
} // namespace

TEST_F(Mail, OutboxMessageParsesBackIntoItsParts) {
    // No account has been set, so the message goes to the outbox folder, which must then hold
    // exactly one file.
    auto sent = MailService::shared().send(sampleMessage());
    ASSERT_TRUE(sent) << sent.error().localizedDescription();
    std::vector<std::string> files;
    for (const auto& e :
         std::filesystem::directory_iterator(MailService::shared().outboxDirectory()))
        files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    std::string text = readTextFile(files[0]);

    EXPECT_NE(text.find("\r\nTo: reader@example.org\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSubject: Quillet Readings\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos);
    // The boundary is read from the Content-Type header; the closing delimiter is that boundary
    // between "--" and "--".
    std::string boundary = section(text, "boundary=\"", "\"");
    ASSERT_FALSE(boundary.empty());
    EXPECT_NE(text.find("--" + boundary + "--\r\n"), std::string::npos);

    std::string bodyPart =
        section(text, "Content-Type: text/plain; charset=UTF-8\r\n", "--" + boundary);
    std::string body = after(bodyPart, "\r\n\r\n");
    // The decoded body ends with one extra "\n". It comes from the part's closing CRLF before the
    // next boundary, which decoding turns into a line break.
    EXPECT_EQ(decodeQuotedPrintable(body), sampleMessage().body + "\n");

    std::string attachmentPart =
        section(text, "Content-Type: image/png; name=\"57IconNEW\"\r\n", "--" + boundary);
    EXPECT_NE(attachmentPart.find("Content-Disposition: attachment; filename=\"57IconNEW\""),
              std::string::npos);
    EXPECT_EQ(decodeBase64(after(attachmentPart, "\r\n\r\n")), sampleMessage().attachments[0].data);
    // No line is longer than the 998 characters mail allows.
    std::size_t longest = 0, start = 0;
    // Measures each CRLF-terminated line; any text after the last CRLF is not counted.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        longest = std::max(longest, end - start);
    EXPECT_LE(longest, 998u);
}

TEST_F(Mail, WithoutAnAccountNothingCanBeSent) {
    // With the account removed, both canSendMail and send refuse, and send reports error code 1.
    MailService::shared().removeAccount();
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    auto sent = MailService::shared().send(sampleMessage());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().code, 1);
}

TEST_F(Mail, SmtpAccountSendsThroughTheServer) {
    SmtpServer server;
    MailService::shared().setSmtpAccount(
        {"smtp://127.0.0.1:" + std::to_string(server.port()), "", "", "Meter <meter@example.org>"});
    auto sent = MailService::shared().send(sampleMessage());
    ASSERT_TRUE(sent) << sent.error().localizedDescription();
    const std::string& received = server.received();
    EXPECT_NE(received.find("MAIL FROM:<meter@example.org>"), std::string::npos);
    EXPECT_NE(received.find("RCPT TO:<reader@example.org>"), std::string::npos);
    EXPECT_NE(received.find("Subject: Quillet Readings"), std::string::npos);

    // Port 1 on the loopback address, where this test runs no server, so the send must fail with
    // the general failure text.
    MailService::shared().setSmtpAccount({"smtp://127.0.0.1:1", "", "", "meter@example.org"});
    sent = MailService::shared().send(sampleMessage());
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().localizedDescription().find("Mail could not be sent"),
              std::string::npos);
}

TEST_F(Mail, WithCredentialsTheServerMustOfferTLS) {
    // A server that would take a password in the clear.
    SmtpServer server({"AUTH PLAIN LOGIN"});
    std::string url = "smtp://127.0.0.1:" + std::to_string(server.port());
    MailService::shared().setSmtpAccount({url, "meter", "s3cret", "meter@example.org"});
    auto sent = MailService::shared().send(sampleMessage());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().localizedDescription(),
              "Mail could not be sent: the server " + url +
                  " offers no TLS, and the account's password is only sent encrypted.");
    // Both checks read the transcript after the connection has ended. The client must stop before
    // offering the password or starting a message.
    EXPECT_EQ(server.received().find("AUTH"), std::string::npos);
    EXPECT_EQ(server.received().find("MAIL FROM"), std::string::npos);
}

TEST_F(Mail, ComposerReportsTheResultOnTheMainThread) {
    // Records each result in order, so a second report would show up.
    struct Recorder : MailComposeViewControllerDelegate {
        void mailComposeControllerDidFinishWithResult(MailComposeViewController&,
                                                      MailComposeResult r, const Error*) override {
            results.push_back(r);
        }
        std::vector<MailComposeResult> results;
    } recorder;
    // recorder is declared before composer, so it outlives the composer that holds a pointer to
    // it.
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setSubject("Quillet Readings");
    composer->setMailComposeDelegate(&recorder);
    composer->view();
    composer->send();
    composer->send(); // a second press sends nothing more
    // The result arrives through the main run loop, which waitFor runs until a result is recorded;
    // exactly one Sent result must be there.
    ASSERT_TRUE(RunLoop::main().waitFor([&] { return !recorder.results.empty(); }));
    EXPECT_EQ(recorder.results, std::vector<MailComposeResult>{MailComposeResult::Sent});

    auto cancelled = std::make_shared<MailComposeViewController>();
    cancelled->setMailComposeDelegate(&recorder);
    // Cancelling reports without the loop being run, since the check right after it reads the
    // result at once.
    cancelled->cancel();
    EXPECT_EQ(recorder.results.back(), MailComposeResult::Cancelled);
}
