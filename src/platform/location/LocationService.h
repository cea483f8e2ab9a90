#pragma once

#include "platform/location/LocationManager.h"
#include "platform/location/MagnetometerSource.h"

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <vector>

namespace quillet {

// The device's sensors behind every LocationManager: samples the magnetometer source at the
// sensor rate on the main run loop (a source with times of its own, a recorded trace, at those
// times: every reading, in order, late ones as soon as the loop can) and hands each reading to
// the managers that update heading;
// delivers the device position; and plays the simulator's faults (location permission denied,
// heading failure). Main thread only.
class LocationService {
public:
    static LocationService& shared();

    // A null source means the device has no magnetometer.
    void setSource(std::shared_ptr<MagnetometerSource> source);
    MagnetometerSource* source() const { return source_.get(); }
    void setRate(double hertz);
    double rate() const { return rate_; }

    void setPosition(double latitude, double longitude);
    std::optional<Location> position() const { return position_; }

    // Location permission: while denied, updating managers get error 1 once and no updates.
    void setDenied(bool denied);
    bool isDenied() const { return denied_; }
    // Reports a heading failure (error 3) to every manager updating heading.
    void reportHeadingFailure();

    // Latest raw reading (for the simulator panel).
    std::optional<FieldSample> lastSample() const { return last_; }
    std::uint64_t sampleCount() const { return samples_; }

    // Takes one reading now and delivers it (the sensor timer calls this).
    void tick();
    // Called after each reading has been delivered (the screen notes when it came).
    void setTickObserver(std::function<void()> observer) { tickObserver_ = std::move(observer); }

    // As at the start of the process: no source, the default rate, no position, permission
    // given, no readings taken, no observer. Managers stay attached to their owners.
    void reset();

private:
    friend class LocationManager;
    void attach(LocationManager* manager);
    void detach(LocationManager* manager);
    void updatesChanged(LocationManager* manager);
    void deliverPosition(LocationManager* manager);
    void sendDenied(LocationManager* manager);
    void reschedule();
    void scheduleTimedReading();

    std::shared_ptr<MagnetometerSource> source_;
    double rate_ = 20;
    std::optional<Location> position_;
    bool denied_ = false;
    std::vector<LocationManager*> managers_;
    std::unique_ptr<Timer> timer_;
    // For a source with times of its own: the time its time 0 falls on (none until its first
    // reading), and the source time of the reading delivered last.
    std::optional<MonotonicTime> timedStart_;
    Duration lastReadingTime_{0};
    std::optional<FieldSample> last_;
    std::uint64_t samples_ = 0;
    std::function<void()> tickObserver_;
};

} // namespace quillet
