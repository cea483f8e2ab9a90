/*
 * Builds the product sheet's views and looks up the product named in a parameter dictionary in
 * StoreCatalogue. It reports the result on a later turn of the main run loop. It also exposes the
 * sheet's class and its parameter key by name. A load may finish before or after loadView, and
 * whichever comes second fills the labels through showProduct.
 */
#include "platform/store/StoreProductViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

#include <charconv>
#include <string>

namespace quillet {

namespace {

const std::string& itemIdentifierKey() {
    // Heap-allocated and never freed, so the pointer constantNamed returns stays valid for the
    // life of the process.
    static const auto* key = new std::string("itemIdentifier");
    return *key;
}

// The item identifier's decimal text from a parameter value; nullopt for anything else.
std::optional<std::string> itemIdentifierText(const Value* value) {
    if (!value) return std::nullopt;
    // Integer values become their decimal text, for example 42 becomes "42".
    if (value->type() == ValueType::Integer || value->type() == ValueType::UnsignedInteger)
        return value->type() == ValueType::Integer ? std::to_string(value->asInt64())
                                                   : std::to_string(value->asUInt64());
    // A string must be non-empty and made only of ASCII digits; a sign, a space or any other value
    // type gives nullopt.
    if (!value->isString() || value->asString().empty()) return std::nullopt;
    std::string_view text = value->asString();
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::string(text);
}

} // namespace

StoreProductViewController::StoreProductViewController() = default;

void StoreProductViewController::loadView() {
    Rect screen = Screen::mainBounds();
    auto sheet = std::make_shared<View>(screen);
    sheet->setBackgroundColor(Color::white(0.96f));

    // A bar under the status bar with the close button and the store's name.
    auto bar = std::make_shared<View>(Rect(0, 20, screen.width(), 44));
    bar->setBackgroundColor(Color::white(0.99f));
    auto title = std::make_shared<Label>(Rect(80, 10, screen.width() - 160, 24));
    title->setText("Store");
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    closeButton = std::make_shared<Button>(Rect(8, 7, 64, 30));
    closeButton->setTitle("Close");
    closeButton->setAccessibilityLabel("Close");
    closeButton->setOutletName("storeSheetClose");
    closeButton->addAction([this](View*) { close(); });
    bar->addSubview(closeButton);
    sheet->addSubview(bar);

    iconView = std::make_shared<ImageView>(Rect(20, 84, 96, 96));
    iconView->setCornerRadius(18);
    iconView->setAccessibilityLabel("Icon");
    sheet->addSubview(iconView);
    nameLabel = std::make_shared<Label>(Rect(132, 84, screen.width() - 152, 48));
    nameLabel->setFontSize(20);
    nameLabel->setOutletName("storeSheetName");
    sheet->addSubview(nameLabel);
    setView(std::move(sheet));
    // A product loaded before the view existed is shown now.
    if (product_) showProduct();
}

void StoreProductViewController::showProduct() {
    // Before loadView runs the labels are null; loadView calls this again once they exist.
    if (!isViewLoaded()) return;
    nameLabel->setText(product_->name);
    iconView->setImageData(product_->icon);
}

void StoreProductViewController::loadProductWithParameters(const Dictionary& parameters,
                                                           LoadCompletion completion) {
    std::optional<StoreProduct> product;
    // The catalogue is read at call time, so its contents now decide the outcome, not its contents
    // when the completion runs.
    if (auto identifier = itemIdentifierText(parameters.find(itemIdentifierKey())))
        product = StoreCatalogue::shared().product(*identifier);
    // Needs the sheet to be owned by a shared_ptr already, as the maker from classNamed creates
    // it.
    auto self = std::static_pointer_cast<StoreProductViewController>(shared_from_this());
    RunLoop::main().post(
        [self, product = std::move(product), completion = std::move(completion)]() mutable {
            // A failed load leaves any product shown earlier in place.
            if (!product) {
                if (completion)
                    completion(false, Error::make(kStoreErrorDomain, StoreErrorUnknownProduct,
                                                  "The product is not in the store."));
                return;
            }
            self->product_ = std::move(product);
            self->showProduct();
            if (completion) completion(true, std::nullopt);
        });
}

void StoreProductViewController::close() {
    // Does nothing when no delegate was set or the delegate has been destroyed.
    if (auto delegate = delegate_.lock()) delegate->productViewControllerDidFinish(*this);
}

namespace StoreServices {

ProductSheetMaker classNamed(std::string_view className) {
    // Checked on each lookup, so once the simulator takes the sheet away the name stops resolving;
    // makers obtained earlier still work.
    if (className != kProductSheetClassName || !StoreCatalogue::shared().sheetAvailable())
        return nullptr;
    // The lambda captures nothing, so it converts to the plain function pointer type
    // ProductSheetMaker.
    return [] { return std::make_shared<StoreProductViewController>(); };
}

const std::string* constantNamed(std::string_view name) {
    // Always the same string object, the key that loadProductWithParameters looks up.
    return name == kItemIdentifierParameterName ? &itemIdentifierKey() : nullptr;
}

} // namespace StoreServices

} // namespace quillet
