/*
 * Makes banner objects only through a shared-pointer factory; hiding one, including on
 * destruction, just logs a line.
 */
#include "pavo/PavoBanner.h"

#include "pavo/PavoLog.h"

namespace quillet {

std::shared_ptr<PavoBanner>
PavoBanner::initBannerWithFetchURL(std::optional<std::string> fetchURL) {
    return std::shared_ptr<PavoBanner>(new PavoBanner(std::move(fetchURL)));
}

PavoBanner::~PavoBanner() {
    hideAd();
}

void PavoBanner::hideAd() {
    pavoLog("Banner hid.");
}

} // namespace quillet
