/*
 * Sends a composed message by whichever account kind was set last. send copies the account and
 * takes the next sequence number under the mutex. It builds a message id from the time, the
 * process id and that number, then either writes an .eml file into the outbox directory or uploads
 * the RFC 5322 text through libcurl, reading it from memory via readUpload. Only the copy is taken
 * under the lock, so the transfer never holds the mutex. Switching kind keeps the stored SMTP
 * account. Failures use one error domain: code 1 for no account, code 2 for a failed SMTP
 * transfer; outbox file errors are returned as they came.
 */
#include "platform/mail/MailService.h"

#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <unistd.h>

namespace quillet {

namespace {
constexpr const char* kDomain = "MFMailComposeErrorDomain";

// Read cursor over the message text for libcurl's upload callback; text points at a string owned
// by send, which stays alive until curl_easy_perform returns.
struct Upload {
    const std::string* text;
    std::size_t offset = 0;
};

// Copies at most size*count bytes from offset onward and advances offset; once offset reaches the
// end it returns 0, which libcurl takes as the end of the upload.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    std::size_t left = upload->text->size() - upload->offset;
    std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->text->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// The address inside "Name <address>", or the text itself.
std::string bareAddress(const std::string& text) {
    auto open = text.find('<');
    auto close = text.find('>', open);
    if (open != std::string::npos && close != std::string::npos)
        return text.substr(open + 1, close - open - 1);
    return text;
}
} // namespace

MailService& MailService::shared() {
    // Allocated and never freed, so the service stays usable while other statics are destroyed at
    // exit.
    static MailService* service = new MailService(); // never destroyed
    return *service;
}

MailService::AccountKind MailService::accountKind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}

void MailService::setOutboxAccount() {
    std::lock_guard lock(mutex_);
    kind_ = AccountKind::Outbox;
}

void MailService::setSmtpAccount(SmtpAccount account) {
    std::lock_guard lock(mutex_);
    kind_ = AccountKind::Smtp;
    smtp_ = std::move(account);
}

void MailService::removeAccount() {
    std::lock_guard lock(mutex_);
    kind_ = AccountKind::None;
}

bool MailService::canSendMail() const {
    return accountKind() != AccountKind::None;
}

std::string MailService::outboxDirectory() const {
    return DeviceHome::current().root() + "/Outbox";
}

Expected<void> MailService::send(const MailMessage& message) {
    AccountKind kind;
    SmtpAccount smtp;
    unsigned sequence;
    {
        // Copying the account here means a concurrent setSmtpAccount cannot change the credentials
        // mid-transfer, and the slow send runs without the lock.
        std::lock_guard lock(mutex_);
        kind = kind_;
        smtp = smtp_;
        sequence = ++sequence_;
    }
    WallTime now = RunLoop::main().wallNow();
    auto milliseconds = static_cast<long long>(secondsSince1970(now) * 1000);
    char id[96];
    std::snprintf(id, sizeof id, "%lld.%d.%u@quillet.device", milliseconds,
                  static_cast<int>(getpid()), sequence);
    switch (kind) {
    case AccountKind::None:
        // No account: leaves the switch and reaches the code 1 error at the end.
        break;
    case AccountKind::Outbox: {
        std::string dir = outboxDirectory();
        if (auto made = FileManager::createDirectories(dir); !made) return made;
        char name[96];
        std::snprintf(name, sizeof name, "%lld-%d-%u.eml", milliseconds, static_cast<int>(getpid()),
                      sequence);
        std::string path = FileManager::joinPath(dir, name);
        // Writing atomically keeps a partly written message out of the outbox.
        if (auto written = FileManager::writeAtomically(path, message.toRfc5322(now, id)); !written)
            return written;
        logLine("Mail written to %s", path.c_str());
        return {};
    }
    case AccountKind::Smtp: {
        // A copy leaves the caller's message untouched; an empty From is filled from the account,
        // and the envelope sender below uses that same address.
        MailMessage withSender = message;
        if (withSender.from.empty()) withSender.from = smtp.from;
        std::string text = withSender.toRfc5322(now, id);
        CURL* curl = curl_easy_init();
        if (!curl) return Error::make(kDomain, 2, "Mail could not be sent: no transfer handle.");
        Upload upload{&text};
        curl_slist* recipients = nullptr;
        // The SMTP envelope gets bare addresses, one per recipient, while the headers in text keep
        // the display names.
        for (const auto& to : message.to)
            recipients = curl_slist_append(recipients, bareAddress(to).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, smtp.serverURL.c_str());
        if (!smtp.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, bareAddress(withSender.from).c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // With credentials TLS is required: a server that does not offer STARTTLS would
        // otherwise be sent the password in the clear.
        bool credentials = !smtp.user.empty() || !smtp.password.empty();
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         static_cast<long>(credentials ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
        // Stops libcurl from using signals for its timeout, which is needed when the transfer runs
        // on a background thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        CURLcode result = curl_easy_perform(curl);
        // Freed after the transfer and before the result is examined, so no error path leaks them.
        curl_slist_free_all(recipients);
        curl_easy_cleanup(curl);
        // Reached only with credentials, because without them TLS is merely attempted and its
        // absence is no error.
        if (result == CURLE_USE_SSL_FAILED)
            return Error::make(kDomain, 2,
                               "Mail could not be sent: the server " + smtp.serverURL +
                                   " offers no TLS, and the account's password is only sent "
                                   "encrypted.");
        if (result != CURLE_OK)
            return Error::make(
                kDomain, 2, std::string("Mail could not be sent: ") + curl_easy_strerror(result));
        return {};
    }
    }
    return Error::make(kDomain, 1, "No mail account is set up on this device.");
}

} // namespace quillet
