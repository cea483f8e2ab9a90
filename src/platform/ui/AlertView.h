#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillet {

class AlertView;

// Told which button the user pressed and when the alert has gone. Not owned by the alert.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
};

// A modal message with a title, a message and buttons: the cancel button (index 0 when
// present) followed by the other buttons. Shown alerts are held by the application until
// dismissed. Main thread only.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
    // All button titles in index order.
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    std::uint64_t id() const { return id_; }
    bool isVisible() const { return visible_; }

    void show();
    // The user pressed button `index`: the delegate hears of the click, then of the dismissal.
    void dismissWithClickedButtonIndex(int index);

private:
    std::uint64_t id_;
    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_;
    std::vector<std::string> buttons_;
    bool hasCancel_;
    int tag_ = 0;
    bool visible_ = false;
};

} // namespace quillet
