#pragma once

#include "platform/foundation/Error.h"

namespace quillet {

// What the ad client tells the application about its ads and its install registration, and
// what the client's objects tell each other about failures. Every method is optional: the
// defaults do nothing. Called on the main thread.
class PavoAdsDelegate {
public:
    virtual ~PavoAdsDelegate() = default;
    // An ad's content arrived and is ready.
    virtual void pavoAdDidReceive() {}
    // A request or an ad failed, also for want of a network. The client's own errors have the
    // message as their domain and code -1 (pavoClientError).
    virtual void pavoAdDidFailWithError(const Error& error) {}
    virtual void pavoAdDisplayed() {}
    virtual void pavoUserClickedInTheAd() {}
    virtual void pavoUserClosedTheAd() {}
    // The ad server accepted or refused the install registration.
    virtual void installDidReceive() {}
    virtual void installDidFail() {}
};

// The kinds of ad a fetch asks for.
enum PavoAdUnit : int {
    PavoAdUnitAdLink = 1,
    PavoAdUnitBanner = 2,
    PavoAdUnitButton = 3,
    PavoAdUnitFullscreen = 4,
    PavoAdUnitPopup = 5,
};

// Whether the ad server answers as for testing: 0 normally, 1 with test ads, 2 with none.
enum PavoTestingMode : int {
    PavoTestingModeOff = 0,
    PavoTestingModeWithAds = 1,
    PavoTestingModeWithoutAds = 2,
};

} // namespace quillet
