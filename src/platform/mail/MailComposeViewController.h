#pragma once

#include "platform/foundation/Error.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace quillet {

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewController;

// Told how composing ended, on the main thread. Not owned.
class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                          MailComposeResult result,
                                                          const Error* error) {}
};

// The mail composer sheet: recipients, subject, body and attachments, with Send and Cancel.
// Send hands the message to the device's mail account on a background queue; the delegate hears
// the result on the main thread. The delegate dismisses the sheet.
class MailComposeViewController : public ViewController {
public:
    MailComposeViewController();
    ~MailComposeViewController() override;

    static bool canSendMail();

    void setToRecipients(std::vector<std::string> recipients);
    void setSubject(std::string subject);
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(Bytes data, std::string mimeType, std::string fileName);
    const MailMessage& message() const { return message_; }

    MailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) {
        delegate_ = delegate;
    }

    void loadView() override;
    // The sheet's two buttons.
    void send();
    void cancel();

private:
    void finish(MailComposeResult result, const Error* error);

    MailMessage message_;
    MailComposeViewControllerDelegate* delegate_ = nullptr;
    bool finished_ = false;
};

} // namespace quillet
