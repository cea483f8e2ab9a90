#include "platform/device/TelephonyNetworkInfo.h"

#include <mutex>

namespace quillet {

namespace {
std::mutex mutex;
std::optional<Carrier> provider;
} // namespace

std::optional<Carrier> TelephonyNetworkInfo::subscriberCellularProvider() {
    std::lock_guard lock(mutex);
    return provider;
}

void TelephonyNetworkInfo::setSubscriberCellularProvider(std::optional<Carrier> carrier) {
    std::lock_guard lock(mutex);
    provider = std::move(carrier);
}

} // namespace quillet
