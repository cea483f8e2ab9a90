#pragma once

#include "sandbox/SandboxProducts.h"

#include <string>

namespace quillet::sandbox {

// What the sandbox's ads and its store show: PNG pictures drawn from the product they
// advertise and small HTML pages. Pages name their pictures by relative address, so they work
// under whichever host serves them. Safe from any thread.
namespace AdCreatives {

inline constexpr int kFullscreenWidth = 320, kFullscreenHeight = 480;
inline constexpr int kBannerWidth = 320, kBannerHeight = 50;
inline constexpr int kIconSide = 114;
inline constexpr int kCloseButtonSide = 40;

std::string fullscreenPicture(const SandboxProduct& product);
std::string bannerPicture(const SandboxProduct& product);
std::string icon(const SandboxProduct& product);
// A round close button on transparent corners; the same for every ad.
std::string closeButton();

// Pages of HTML ads: a tap on the ad is a link to "#click", the close control a link to
// "#close". Both sit beside "icon.png" (and the fullscreen page beside "../close.png").
std::string fullscreenPage(const SandboxProduct& product);
std::string bannerPage(const SandboxProduct& product);
// The store's page of a product (the end of a click's redirects), beside "icon.png".
std::string storePage(const SandboxProduct& product);
// The ad network's home page.
std::string networkPage();

} // namespace AdCreatives

} // namespace quillet::sandbox
