#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace quillet {

class StoreProductViewController;

// Told when the user closes a product sheet. Not owned by the sheet.
class StoreProductViewControllerDelegate {
public:
    virtual ~StoreProductViewControllerDelegate() = default;
    virtual void productViewControllerDidFinish(StoreProductViewController& controller) {}
};

// Errors of loading a product into a sheet.
inline constexpr const char* kStoreErrorDomain = "StoreErrorDomain";
enum StoreErrorCode : std::int64_t { StoreErrorUnknownProduct = 1 };

// The store's product sheet: a modal screen that shows one product of the device's store (its
// name and icon, from the StoreCatalogue) inside the app, with a button that closes it. The app
// loads a product into it by item identifier, presents it when loading succeeded and dismisses
// it when its delegate hears that the user closed it.
//
// Not every device offers the sheet: apps find its class by name at run time
// (StoreServices::classNamed). Main thread only.
class StoreProductViewController : public ViewController {
public:
    using LoadCompletion = std::function<void(bool result, const std::optional<Error>& error)>;

    StoreProductViewController();

    void setDelegate(std::weak_ptr<StoreProductViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Loads the product that `parameters` name under the item-identifier key (the store's
    // constant "SKStoreProductParameterITunesItemIdentifier"; its value an integer or its
    // decimal text). `completion` runs on a later turn of the main run loop: true once the
    // sheet shows the product, false with a StoreErrorUnknownProduct error when the store has
    // no such product. A load in progress keeps the sheet alive.
    void loadProductWithParameters(const Dictionary& parameters, LoadCompletion completion);
    const std::optional<StoreProduct>& product() const { return product_; }

    // The close button's action: the delegate hears productViewControllerDidFinish.
    void close();

    void loadView() override;

    std::shared_ptr<Label> nameLabel;
    std::shared_ptr<ImageView> iconView;
    std::shared_ptr<Button> closeButton;

private:
    void showProduct();

    std::weak_ptr<StoreProductViewControllerDelegate> delegate_;
    std::optional<StoreProduct> product_;
};

// The store's services as apps look them up by name at run time, as an app built for several
// system versions does: what is there depends on the device.
namespace StoreServices {

inline constexpr std::string_view kProductSheetClassName = "SKStoreProductViewController";
inline constexpr std::string_view kItemIdentifierParameterName =
    "SKStoreProductParameterITunesItemIdentifier";

using ProductSheetMaker = std::shared_ptr<StoreProductViewController> (*)();

// A maker of product sheets for kProductSheetClassName while the device offers the sheet
// (StoreCatalogue::sheetAvailable()); null for every other name and when it does not.
ProductSheetMaker classNamed(std::string_view className);
// The value of the store's constant named `name`: the item-identifier parameter key for
// kItemIdentifierParameterName; null for every other name.
const std::string* constantNamed(std::string_view name);

} // namespace StoreServices

} // namespace quillet
