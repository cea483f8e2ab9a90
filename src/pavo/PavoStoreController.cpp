/*
 * Presents the platform's store product sheet for one item in a PavoWindow of its own. The window
 * holds this controller as its root until releaseWindow. Load callbacks hold it through captured
 * shared pointers, and keepAlive_ holds it while the sheet is up. Closing the sheet dismisses it,
 * hides the window and drops each of these holds.
 */
#include "pavo/PavoStoreController.h"

namespace quillet {

std::shared_ptr<PavoStoreController> PavoStoreController::self() {
    // shared_from_this needs the controller to be owned by a shared_ptr already; the cast gives
    // the derived type.
    return std::static_pointer_cast<PavoStoreController>(shared_from_this());
}

void PavoStoreController::openStoreWithITunesItemId(std::int64_t itemId) {
    window_ = std::make_shared<PavoWindow>();
    // From here the window holds this controller, so every exit path must call releaseWindow.
    window_->setRootViewController(self());
    StoreServices::ProductSheetMaker makeSheet =
        StoreServices::classNamed(StoreServices::kProductSheetClassName);
    const std::string* key =
        StoreServices::constantNamed(StoreServices::kItemIdentifierParameterName);
    // The sheet class or the item-ID parameter key may be missing from the platform; then the
    // window is released and nothing is shown.
    if (!makeSheet || !key) {
        releaseWindow();
        return;
    }
    storeViewController_ = makeSheet();
    storeViewController_->setDelegate(
        std::shared_ptr<StoreProductViewControllerDelegate>(self(), this));
    storeViewController_->loadProductWithParameters(
        Dictionary{{*key, Value(static_cast<long long>(itemId))}},
        [self = self()](bool loaded, const std::optional<Error>&) {
            if (!loaded) {
                self->releaseWindow();
                return;
            }
            self->window_->showWindow();
            self->presentModalViewController(self->storeViewController_, Animated::Yes,
                                             [self] { self->keepAlive_ = self; });
        });
}

void PavoStoreController::productViewControllerDidFinish(StoreProductViewController&) {
    dismissModalViewController(Animated::Yes, [self = self()] {
        // Hiding the window first hands key status back to the window that had it before.
        self->window_->hideWindow();
        self->releaseWindow();
        self->keepAlive_.reset();
    });
}

void PavoStoreController::releaseWindow() {
    if (window_) window_->setRootViewController(nullptr);
}

} // namespace quillet
