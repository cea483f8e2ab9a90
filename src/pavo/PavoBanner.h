#pragma once

#include "pavo/PavoAdsDelegate.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/InterfaceOrientation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// The banner ad object the facade keeps: the fetch URL, the application's delegate, the frame
// and the interface orientations asked for. This build does not show banners yet (the banner's
// view, window and controller are still to come), so a banner is never on screen: hiding one
// logs "Banner hid." and has nothing to take away. Made in shared pointers; main thread only.
class PavoBanner {
public:
    static std::shared_ptr<PavoBanner> initBannerWithFetchURL(std::optional<std::string> fetchURL);
    // Hides the banner, as hideAd does.
    ~PavoBanner();

    const std::optional<std::string>& fetchURL() const { return fetchURL_; }
    std::shared_ptr<PavoAdsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PavoAdsDelegate> delegate) { delegate_ = std::move(delegate); }
    // The null rectangle asks for the default placement.
    const Rect& frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    const std::optional<std::vector<InterfaceOrientation>>& supportedInterfaceOrientations() const {
        return orientations_;
    }
    void setSupportedInterfaceOrientations(
        std::optional<std::vector<InterfaceOrientation>> orientations) {
        orientations_ = std::move(orientations);
    }

    void hideAd();

private:
    explicit PavoBanner(std::optional<std::string> fetchURL) : fetchURL_(std::move(fetchURL)) {}

    std::optional<std::string> fetchURL_;
    std::weak_ptr<PavoAdsDelegate> delegate_;
    Rect frame_;
    std::optional<std::vector<InterfaceOrientation>> orientations_;
};

} // namespace quillet
