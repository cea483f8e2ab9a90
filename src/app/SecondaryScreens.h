#pragma once

#include "platform/ui/ViewController.h"

namespace quillet {

class FlipsideViewController;

// Told when the info screen is done.
class FlipsideViewControllerDelegate {
public:
    virtual ~FlipsideViewControllerDelegate() = default;
    virtual void flipsideViewControllerDidFinish(FlipsideViewController& controller) {}
};

// The screens the main screen presents. Each closes with its Done button.
class MapViewController : public ViewController {
public:
    MapViewController();
    void done(View* sender);
};

class SettingsViewController : public ViewController {
public:
    SettingsViewController();
    void done(View* sender);
};

class FlipsideViewController : public ViewController {
public:
    explicit FlipsideViewController(std::string interfaceName = "FlipsideView");
    FlipsideViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(FlipsideViewControllerDelegate* delegate) { delegate_ = delegate; }
    void done(View* sender);

private:
    FlipsideViewControllerDelegate* delegate_ = nullptr;
};

} // namespace quillet
