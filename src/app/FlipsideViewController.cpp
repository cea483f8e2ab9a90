/*
 * Runs the info screen. The constructor registers its outlets and actions by name so the interface
 * loader can connect them, and viewDidLoad fills the version label. The buttons scroll the text or
 * hand the screen back to the delegate.
 */
#include "app/FlipsideViewController.h"

#include "app/ReadingLog.h"
#include "platform/foundation/Bundle.h"

namespace quillet {

FlipsideViewController::FlipsideViewController(std::string interfaceName)
    : ViewController(std::move(interfaceName)) {
    outlet("textView", textView);
    outlet("versionLabel", versionLabel);
    action("moveTextUp", [this](View*) { moveTextUp(); });
    action("moveTextDown", [this](View*) { moveTextDown(); });
    action("done:", [this](View*) { done(); });
}

void FlipsideViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    textView->setCornerRadius(10.0f);
    std::string text = "Version: ";
    ReadingLog::appendField(text, Bundle::main().infoDictionary().find("CFBundleVersion"));
    versionLabel->setText(text);
}

void FlipsideViewController::moveTextUp() {
    textView->scrollRectToVisible(Rect(1, 1, 1, 1), true);
}

void FlipsideViewController::moveTextDown() {
    // Scrolls a 1×1 rectangle one point above the end of the content into view, which brings the
    // last lines on screen.
    textView->scrollRectToVisible(Rect(1, textView->contentHeight() - 1, 1, 1), true);
}

void FlipsideViewController::done() {
    // With no delegate set, the button does nothing and the screen stays up.
    if (delegate_) delegate_->flipsideViewControllerDidFinish(*this);
}

} // namespace quillet
