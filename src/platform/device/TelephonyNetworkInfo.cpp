#include "platform/device/TelephonyNetworkInfo.h"

#include <mutex>

namespace quillet {

namespace {
// Never destroyed: clients may ask from their threads while the process exits.
std::mutex& mutex = *new std::mutex();
std::optional<Carrier>& provider = *new std::optional<Carrier>();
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
