#pragma once

#include "pavo/PavoWindow.h"
#include "platform/store/StoreProductViewController.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

namespace quillet {

// Shows an app of the store in the platform's store product sheet, presented in a PavoWindow
// of its own above the application, and takes it away when the user closes it. While the sheet
// is on screen the controller keeps itself alive; a load still running keeps it alive too.
// Made in shared pointers; main thread only.
class PavoStoreController final : public ViewController, public StoreProductViewControllerDelegate {
public:
    PavoStoreController() = default;

    void openStoreWithITunesItemId(std::int64_t itemId);
    void productViewControllerDidFinish(StoreProductViewController& controller) override;

    PavoWindow* window() const { return window_.get(); }
    StoreProductViewController* storeViewController() const { return storeViewController_.get(); }

private:
    std::shared_ptr<PavoStoreController> self();
    // Takes the window's root view controller away, ending the window's hold on this controller.
    void releaseWindow();

    std::shared_ptr<PavoWindow> window_;
    std::shared_ptr<StoreProductViewController> storeViewController_;
    std::shared_ptr<PavoStoreController> keepAlive_; // while the sheet is on screen
};

} // namespace quillet
