#pragma once

#include "platform/foundation/Expected.h"
#include "platform/mail/MailMessage.h"

#include <functional>
#include <mutex>
#include <string>

namespace quillet {

// The device's mail account. The outbox account (the default) writes each sent message as an
// RFC 5322 file into <device home>/Outbox/; an SMTP account sends through a server. With no
// account the device cannot send mail. Safe from any thread; sending blocks, so the composer
// sends on a background queue.
class MailService {
public:
    enum class AccountKind { None, Outbox, Smtp };
    struct SmtpAccount {
        std::string serverURL; // smtp://host:port or smtps://host:port
        std::string user;
        std::string password;
        std::string from;
    };

    static MailService& shared();

    AccountKind accountKind() const;
    void setOutboxAccount();
    void setSmtpAccount(SmtpAccount account);
    void removeAccount();
    bool canSendMail() const;

    // Sends `message`, or answers why it could not.
    Expected<void> send(const MailMessage& message);
    std::string outboxDirectory() const;

private:
    mutable std::mutex mutex_;
    AccountKind kind_ = AccountKind::Outbox;
    SmtpAccount smtp_;
    unsigned sequence_ = 0;
};

} // namespace quillet
