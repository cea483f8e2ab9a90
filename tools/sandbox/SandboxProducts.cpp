#include "sandbox/SandboxProducts.h"

#include <array>

namespace quillet::sandbox {

namespace {
// The maker's own apps (as the info screen lists them) and one of another maker, so that the
// ads are not all cross-promotion.
constexpr std::array<SandboxProduct, 4> kProducts{{
    {"604318530", "ostrel-level", "Ostrel Level", "A spirit level for every shelf", 0x2E7D32},
    {"604318531", "ostrel-tides", "Ostrel Tides", "Tide tables for 4000 harbours", 0x1565C0},
    {"604318523", "quillet-pro", "Quillet Pro", "The field meter without ads", 0x6A1B9A},
    {"611202417", "brindle-chess", "Brindle Chess", "One chess puzzle a day", 0xA0522D},
}};
} // namespace

std::string SandboxProduct::storeURL() const {
    return "https://" + std::string(kStoreHost) + "/app/" + std::string(slug) + "/id" +
           std::string(itemIdentifier);
}

std::string SandboxProduct::popupMessage() const {
    return std::string(name) + ": " + std::string(tagline) + ". Get it free?";
}

std::span<const SandboxProduct> sandboxProducts() {
    return kProducts;
}

const SandboxProduct* findSandboxProduct(std::string_view itemIdentifierOrSlug) {
    for (const SandboxProduct& product : kProducts)
        if (product.itemIdentifier == itemIdentifierOrSlug || product.slug == itemIdentifierOrSlug)
            return &product;
    return nullptr;
}

} // namespace quillet::sandbox
