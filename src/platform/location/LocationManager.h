#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Time.h"

#include <memory>
#include <optional>

namespace quillet {

// Raw magnetometer reading in microtesla, device axes.
struct Heading {
    double x = 0, y = 0, z = 0;
    double magneticHeading = 0; // degrees from magnetic north
    WallTime timestamp;
};

struct Location {
    double latitude = 0, longitude = 0;
    double horizontalAccuracy = 5;
    WallTime timestamp;
};

// Error codes of the "kCLErrorDomain" domain.
inline constexpr int kLocationErrorDenied = 1;
inline constexpr int kLocationErrorHeadingFailure = 3;
inline constexpr const char* kLocationErrorDomain = "kCLErrorDomain";

// Accuracy and filter values.
inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kHeadingFilterNone = -1;

class LocationManager;

// Told of heading and position updates and of errors, on the main thread. Not owned.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateHeading(LocationManager& manager, const Heading& heading) {
    }
    virtual void locationManagerDidUpdateToLocation(LocationManager& manager,
                                                    const Location& newLocation,
                                                    const std::optional<Location>& oldLocation) {}
    virtual void locationManagerDidFailWithError(LocationManager& manager, const Error& error) {}
};

// Delivers the device's heading (with the raw field) and position while updates are on.
// Updates come from the device's location service on the main run loop.
class LocationManager {
public:
    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Whether the device has a magnetometer.
    static bool headingAvailable();

    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double accuracy) { desiredAccuracy_ = accuracy; }
    double headingFilter() const { return headingFilter_; }
    void setHeadingFilter(double filter) { headingFilter_ = filter; }
    LocationManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }

    void startUpdatingHeading();
    void stopUpdatingHeading();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingHeading() const { return updatingHeading_; }
    bool isUpdatingLocation() const { return updatingLocation_; }
    std::optional<Location> location() const { return location_; }

private:
    friend class LocationService;
    double desiredAccuracy_ = 100;
    double headingFilter_ = 1;
    LocationManagerDelegate* delegate_ = nullptr;
    bool updatingHeading_ = false;
    bool updatingLocation_ = false;
    bool toldDenied_ = false;
    std::optional<Location> location_;
};

} // namespace quillet
