#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace quillet {

class FlipsideViewController;

// Told when the user is done with the info screen; the delegate dismisses it.
class FlipsideViewControllerDelegate {
public:
    virtual ~FlipsideViewControllerDelegate() = default;
    virtual void flipsideViewControllerDidFinish(FlipsideViewController& controller) {}
};

// The info screen: the app's version, a scrollable text about the app with buttons to its top
// and bottom, and the maker's store links (FlipsideView). The delegate is not owned. Main thread
// only.
class FlipsideViewController : public ViewController {
public:
    explicit FlipsideViewController(std::string interfaceName = "FlipsideView");

    FlipsideViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(FlipsideViewControllerDelegate* delegate) { delegate_ = delegate; }

    void viewDidLoad() override;
    void moveTextUp();
    void moveTextDown();
    void done();

    // Outlets.
    std::shared_ptr<TextView> textView;
    std::shared_ptr<Label> versionLabel;

private:
    FlipsideViewControllerDelegate* delegate_ = nullptr;
};

} // namespace quillet
