/*
 * Every accessor takes the single mutex, so the product list and the sheet flag can be set and
 * read from any thread.
 */
#include "platform/store/StoreCatalogue.h"

namespace quillet {

StoreCatalogue& StoreCatalogue::shared() {
    // Allocated and never deleted, so the catalogue stays usable even during static destruction.
    static auto* catalogue = new StoreCatalogue;
    return *catalogue;
}

void StoreCatalogue::setProducts(std::vector<StoreProduct> products) {
    std::lock_guard lock(mutex_);
    products_ = std::move(products);
}

std::optional<StoreProduct> StoreCatalogue::product(std::string_view itemIdentifier) const {
    std::lock_guard lock(mutex_);
    // Returns a copy of the first product whose identifier matches exactly.
    for (const auto& p : products_)
        if (p.itemIdentifier == itemIdentifier) return p;
    return std::nullopt;
}

void StoreCatalogue::setSheetAvailable(bool available) {
    std::lock_guard lock(mutex_);
    sheetAvailable_ = available;
}

bool StoreCatalogue::sheetAvailable() const {
    std::lock_guard lock(mutex_);
    return sheetAvailable_;
}

} // namespace quillet
