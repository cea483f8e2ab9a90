/*
 * Gives each ad object its fetcher on demand and detaches fetchers and store handlers as they are
 * replaced, so a replaced helper no longer refers back to the ad object that dropped it.
 */
#include "pavo/PavoAdObject.h"

#include "pavo/PavoLog.h"
#include "pavo/PavoStoreHandler.h"

namespace quillet {

PavoAdObject::~PavoAdObject() = default;

std::shared_ptr<PavoAdFetcher> PavoAdObject::fetcher() {
    if (!fetcher_) {
        std::shared_ptr<PavoAdObject> self = selfPointer();
        // The fetcher gets the ad object through both base classes from its owning shared pointer
        // and keeps them weakly, so the ad object's ownership of the fetcher forms no cycle.
        fetcher_ = std::make_shared<PavoAdFetcher>(std::shared_ptr<PavoAdsDelegate>(self),
                                                   std::shared_ptr<PavoAdvertisement>(self));
    }
    return fetcher_;
}

void PavoAdObject::setFetcher(std::shared_ptr<PavoAdFetcher> fetcher) {
    // The new fetcher is in place before the old one is detached. The comparisons go through the
    // base classes because delegate() and advertisement() return those, and only a fetcher still
    // pointing at this ad object is cleared.
    std::shared_ptr<PavoAdFetcher> old = std::exchange(fetcher_, std::move(fetcher));
    if (!old) return;
    if (old->delegate().get() == static_cast<PavoAdsDelegate*>(this)) old->setDelegate({});
    if (old->advertisement().get() == static_cast<PavoAdvertisement*>(this))
        old->setAdvertisement({});
}

void PavoAdObject::setStore(std::shared_ptr<PavoStoreHandler> store) {
    std::shared_ptr<PavoStoreHandler> old = std::exchange(store_, std::move(store));
    if (old && old->delegate().get() == static_cast<PavoAdsDelegate*>(this)) old->setDelegate({});
}

void PavoAdObject::didFailWithString(const std::string& message) {
    pavoAdDidFailWithError(pavoClientError(message));
}

} // namespace quillet
