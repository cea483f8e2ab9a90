/*
 * Builds the composer sheet from the message gathered through the setters and reports how
 * composing ended. Send copies the message, runs the account's send on the shared send queue and
 * posts the result back to the main run loop. Cancel reports at once, on the calling thread.
 * finished_ lets only the first of Send or Cancel reach the delegate.
 */
#include "platform/mail/MailComposeViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace quillet {

namespace {
OperationQueue& sendQueue() {
    // Created on first use and never freed.
    static OperationQueue* queue = new OperationQueue(1); // never destroyed
    return *queue;
}

std::shared_ptr<Label> makeLabel(Rect frame, const std::string& outlet, float size, Color color) {
    auto label = std::make_shared<Label>(frame);
    label->setOutletName(outlet);
    label->setFontSize(size);
    label->setTextColor(color);
    return label;
}

std::shared_ptr<Button> makeButton(Rect frame, const std::string& outlet, const std::string& title,
                                   std::function<void(View*)> action) {
    auto button = std::make_shared<Button>(frame);
    button->setOutletName(outlet);
    button->setTitle(title);
    button->setTitleColor(Color::rgb(0.0f, 0.45f, 0.95f));
    button->addAction(std::move(action));
    return button;
}
} // namespace

MailComposeViewController::MailComposeViewController() = default;
MailComposeViewController::~MailComposeViewController() = default;

bool MailComposeViewController::canSendMail() {
    return MailService::shared().canSendMail();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
    message_.to = std::move(recipients);
}
void MailComposeViewController::setSubject(std::string subject) {
    message_.subject = std::move(subject);
}
void MailComposeViewController::setMessageBody(std::string body, bool) {
    message_.body = std::move(body);
}
void MailComposeViewController::addAttachmentData(Bytes data, std::string mimeType,
                                                  std::string fileName) {
    message_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

void MailComposeViewController::loadView() {
    const Color ink = Color::white(0.1f), grey = Color::white(0.45f);
    // The sheet has a fixed 320 by 460 frame that starts 20 points down.
    auto sheet = std::make_shared<View>(Rect(0, 20, 320, 460));
    sheet->setBackgroundColor(Color::white(0.97f));
    sheet->addSubview(
        makeButton(Rect(6, 6, 70, 32), "cancelButton", "Cancel", [this](View*) { cancel(); }));
    auto title = makeLabel(Rect(80, 10, 160, 24), "titleLabel", 16, ink);
    title->setText("New Message");
    title->setTextAlignment(TextAlignment::Center);
    sheet->addSubview(title);
    sheet->addSubview(
        makeButton(Rect(250, 6, 64, 32), "sendButton", "Send", [this](View*) { send(); }));

    // The labels are filled from message_ when the view loads; setters called afterwards do not
    // change them.
    std::string to;
    // Recipients are joined with commas, so ann and bo show as "To: ann, bo"; with no recipients
    // the label reads "To: ".
    for (const auto& r : message_.to)
        to += (to.empty() ? "" : ", ") + r;
    auto toLabel = makeLabel(Rect(12, 46, 296, 22), "toLabel", 14, grey);
    toLabel->setText("To: " + to);
    sheet->addSubview(toLabel);
    auto subject = makeLabel(Rect(12, 72, 296, 22), "subjectLabel", 14, ink);
    subject->setText("Subject: " + message_.subject);
    sheet->addSubview(subject);

    auto body = std::make_shared<TextView>(Rect(8, 100, 304, 300));
    body->setOutletName("bodyText");
    body->setFontSize(13);
    body->setTextColor(ink);
    body->setBackgroundColor(Color::white(1));
    body->setText(message_.body);
    sheet->addSubview(body);

    std::string names;
    for (const auto& a : message_.attachments)
        names += (names.empty() ? "" : ", ") + a.fileName;
    auto attachments = makeLabel(Rect(12, 408, 296, 22), "attachmentLabel", 13, grey);
    // With no attachments the label stays empty rather than showing the prefix.
    attachments->setText(names.empty() ? "" : "Attachment: " + names);
    sheet->addSubview(attachments);
    setView(std::move(sheet));
}

void MailComposeViewController::send() {
    if (finished_) return;
    finished_ = true;
    // The copy is taken on the main thread, so the background operation never reads message_ while
    // setters may change it.
    MailMessage message = message_;
    // The sheet stays alive until the account has answered.
    auto self = std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    sendQueue().addOperation([message = std::move(message), self] {
        Expected<void> sent = MailService::shared().send(message);
        // The delegate is called on the main run loop, not on the send queue.
        RunLoop::main().post([self, sent] {
            if (sent) {
                self->finish(MailComposeResult::Sent, nullptr);
                return;
            }
            logLine("Mail could not be sent: %s", sent.error().localizedDescription().c_str());
            // The error pointer refers to the posted closure's copy of sent and is valid only
            // during the delegate call.
            self->finish(MailComposeResult::Failed, &sent.error());
        });
    });
}

void MailComposeViewController::cancel() {
    if (finished_) return;
    finished_ = true;
    finish(MailComposeResult::Cancelled, nullptr);
}

void MailComposeViewController::finish(MailComposeResult result, const Error* error) {
    // With no delegate the result is dropped, and nothing dismisses the sheet here.
    if (delegate_) delegate_->mailComposeControllerDidFinishWithResult(*this, result, error);
}

} // namespace quillet
