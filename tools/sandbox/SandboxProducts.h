#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillet::sandbox {

// The store the ads lead to (HTTPS); its product pages are the ends of the ads' click chains.
inline constexpr std::string_view kStoreHost = "store.example";

// An app the sandbox's ads advertise, as the sandbox's store knows it.
struct SandboxProduct {
    std::string_view itemIdentifier; // the store's item identifier, decimal digits
    std::string_view slug;           // the product's name in store addresses
    std::string_view name;
    std::string_view tagline;
    std::uint32_t colour; // 0xRRGGBB, the colour of its pictures

    // "https://store.example/app/<slug>/id<itemIdentifier>".
    std::string storeURL() const;
    // The popup ad's question.
    std::string popupMessage() const;
};

// Every product, in the order the ad server shows them in turn.
std::span<const SandboxProduct> sandboxProducts();
// The product with this item identifier or slug; null when there is none.
const SandboxProduct* findSandboxProduct(std::string_view itemIdentifierOrSlug);

} // namespace quillet::sandbox
