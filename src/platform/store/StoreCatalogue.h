#pragma once

#include "platform/foundation/Value.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// A product the device's store can show in its product sheet.
struct StoreProduct {
    std::string itemIdentifier; // the store's item identifier, decimal digits
    std::string name;
    Bytes icon;           // PNG bytes; empty when the product has no icon
    std::string storeURL; // the product's page in the store, for opening outside the app
};

// The products the device's store knows, and whether the device offers the in-app product
// sheet at all. A device starts with no products and the sheet available; the shell fills the
// catalogue (the sandbox supplies one) and the simulator can take the sheet away.
// Process-wide and never destroyed; safe from any thread.
class StoreCatalogue {
public:
    static StoreCatalogue& shared();

    void setProducts(std::vector<StoreProduct> products);
    std::optional<StoreProduct> product(std::string_view itemIdentifier) const;

    void setSheetAvailable(bool available);
    bool sheetAvailable() const;

private:
    mutable std::mutex mutex_;
    std::vector<StoreProduct> products_;
    bool sheetAvailable_ = true;
};

} // namespace quillet
