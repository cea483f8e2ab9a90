/*
 * An alert shows only once, logging its text and registering with the Application. It dismisses
 * only once, telling the delegate of the click before the Application drops it and of the
 * dismissal after.
 */
#include "platform/ui/AlertView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

namespace quillet {

namespace {
// A plain counter with no lock, so ids stay unique only while alerts are created on one thread.
std::uint64_t nextAlertId = 1;
}

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : id_(nextAlertId++), title_(std::move(title)), message_(std::move(message)),
      delegate_(delegate), hasCancel_(!cancelButtonTitle.empty()) {
    // An empty cancel title means there is no cancel button, so the other titles start at index 0;
    // otherwise the cancel button is index 0.
    if (hasCancel_) buttons_.push_back(std::move(cancelButtonTitle));
    for (auto& b : otherButtonTitles)
        buttons_.push_back(std::move(b));
}

void AlertView::show() {
    if (visible_) return;
    visible_ = true;
    if (message_.empty()) {
        logLine("Alert \"%s\"", title_.c_str());
    } else {
        logLine("Alert \"%s\": %s", title_.c_str(), message_.c_str());
    }
    Application::shared().alertShown(shared_from_this());
}

void AlertView::dismissWithClickedButtonIndex(int index) {
    if (!visible_) return;
    auto keep = shared_from_this(); // the application drops its reference below
    visible_ = false;
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
    Application::shared().alertDismissed(this);
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, index);
}

} // namespace quillet
