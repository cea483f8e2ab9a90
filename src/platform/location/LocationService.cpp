/*
 * Connects each LocationManager to the shared sensor service. Managers register on construction
 * and report each start or stop. The service keeps one timer, and only while some manager wants
 * heading, permission is given and a source exists. Heading comes from sampling the source on that
 * timer. Position is stored by setPosition and pushed to the managers that update location. While
 * permission is denied, each updating manager gets one error and no updates.
 */
#include "platform/location/LocationService.h"

#include <algorithm>
#include <cmath>

namespace quillet {

LocationService& LocationService::shared() {
    static LocationService* service = new LocationService(); // never destroyed
    return *service;
}

// ---- LocationManager ----

LocationManager::LocationManager() {
    LocationService::shared().attach(this);
}
LocationManager::~LocationManager() {
    // Detaching reschedules, so the timer stops once the last heading manager is gone.
    LocationService::shared().detach(this);
}

bool LocationManager::headingAvailable() {
    return LocationService::shared().source() != nullptr;
}

void LocationManager::startUpdatingHeading() {
    // The guards keep repeated start or stop calls from notifying the service again.
    if (updatingHeading_) return;
    updatingHeading_ = true;
    LocationService::shared().updatesChanged(this);
}

void LocationManager::stopUpdatingHeading() {
    if (!updatingHeading_) return;
    updatingHeading_ = false;
    LocationService::shared().updatesChanged(this);
}

void LocationManager::startUpdatingLocation() {
    if (updatingLocation_) return;
    updatingLocation_ = true;
    LocationService::shared().updatesChanged(this);
}

void LocationManager::stopUpdatingLocation() {
    if (!updatingLocation_) return;
    updatingLocation_ = false;
    LocationService::shared().updatesChanged(this);
}

// ---- LocationService ----

void LocationService::attach(LocationManager* manager) {
    managers_.push_back(manager);
}

void LocationService::detach(LocationManager* manager) {
    std::erase(managers_, manager);
    reschedule();
}

// The timer is dropped without rescheduling, so managers still updating heading get no readings
// until something calls reschedule.
void LocationService::reset() {
    source_.reset();
    rate_ = 20;
    position_.reset();
    denied_ = false;
    timer_.reset();
    timedStart_.reset();
    lastReadingTime_ = Duration::zero();
    last_.reset();
    samples_ = 0;
    tickObserver_ = nullptr;
}

void LocationService::setSource(std::shared_ptr<MagnetometerSource> source) {
    source_ = std::move(source);
    // Dropping the timer and the timed start makes the new source's time 0 fall on its first
    // scheduled reading.
    timer_.reset();
    timedStart_.reset();
    lastReadingTime_ = Duration::zero();
    reschedule();
}

void LocationService::setRate(double hertz) {
    // Non-positive rates fall back to 20 Hz. The repeating timer is rebuilt so its 1/rate period
    // (0.05 s at 20 Hz) takes effect. A pending timed reading keeps its due time because
    // timedStart_ is kept.
    rate_ = hertz > 0 ? hertz : 20;
    timer_.reset();
    reschedule();
}

void LocationService::reschedule() {
    // Only heading drives the timer; position updates are pushed by setPosition instead.
    bool wanted = source_ && !denied_ &&
                  std::any_of(managers_.begin(), managers_.end(),
                              [](LocationManager* m) { return m->updatingHeading_; });
    if (wanted && !timer_) {
        if (source_->nextReadingTime()) {
            scheduleTimedReading();
        } else {
            timer_ = Timer::createRepeating(Duration(1.0 / rate_), [this] { tick(); });
        }
    } else if (!wanted && timer_) {
        timer_.reset();
        // Readings that come back after a pause keep their spacing from the last one delivered.
        timedStart_.reset();
    }
}

void LocationService::scheduleTimedReading() {
    Duration due = *source_->nextReadingTime();
    MonotonicTime now = RunLoop::main().monotonicNow();
    // This anchors on the last delivered reading. Example: paused after source time 2.0 s and
    // resumed at monotonic 50 s, the start is 48 s, so a reading due at 2.1 s fires at 50.1 s.
    if (!timedStart_) timedStart_ = now - lastReadingTime_;
    // Due times count from the source's start, not from the last tick, so a late tick makes
    // the next reading come sooner instead of moving every later one.
    timer_ = Timer::createSingleShot(*timedStart_ + due - now, [this, due] {
        // The timer is cleared and the due time recorded before reschedule runs, so reschedule
        // schedules the following reading.
        timer_.reset();
        lastReadingTime_ = due;
        tick();
        reschedule();
    });
}

void LocationService::updatesChanged(LocationManager* manager) {
    // While denied, the manager gets the error instead of a position, and reschedule is skipped
    // because it could not start a timer anyway.
    if (denied_ && (manager->updatingHeading_ || manager->updatingLocation_)) {
        sendDenied(manager);
        return;
    }
    // A manager starting location updates gets the stored position at once, with nullopt as the
    // old location.
    if (manager->updatingLocation_ && !manager->location_) deliverPosition(manager);
    reschedule();
}

void LocationService::sendDenied(LocationManager* manager) {
    // Each manager hears of the denial once; updates stay off until permission returns.
    if (manager->toldDenied_) return;
    // The flag is set before the delegate call, so a delegate that restarts updates inside the
    // call is not told twice.
    manager->toldDenied_ = true;
    auto error = Error::make(kLocationErrorDomain, kLocationErrorDenied,
                             "The operation couldn't be completed. (kCLErrorDomain error 1.)");
    // The delegate may stop or restart updates while it is told; keep the order of calls.
    if (auto* d = manager->delegate_) d->locationManagerDidFailWithError(*manager, error);
}

void LocationService::deliverPosition(LocationManager* manager) {
    if (!position_) return;
    std::optional<Location> old = manager->location_;
    Location now = *position_;
    now.timestamp = RunLoop::main().wallNow();
    manager->location_ = now;
    if (auto* d = manager->delegate_) d->locationManagerDidUpdateToLocation(*manager, now, old);
}

void LocationService::setPosition(double latitude, double longitude) {
    // The position is stored even while denied, so it is still available once permission returns.
    position_ = Location{latitude, longitude, 5, RunLoop::main().wallNow()};
    if (denied_) return;
    // Iterates over a copy because a delegate may attach or detach managers during delivery.
    auto managers = managers_;
    for (auto* m : managers)
        if (m->updatingLocation_) deliverPosition(m);
}

void LocationService::setDenied(bool denied) {
    if (denied_ == denied) return;
    denied_ = denied;
    auto managers = managers_;
    for (auto* m : managers) {
        // Every change clears the flag, so each later denial is reported afresh.
        m->toldDenied_ = false;
        if (denied && (m->updatingHeading_ || m->updatingLocation_)) sendDenied(m);
    }
    reschedule();
}

void LocationService::reportHeadingFailure() {
    auto error = Error::make(kLocationErrorDomain, kLocationErrorHeadingFailure,
                             "The operation couldn't be completed. (kCLErrorDomain error 3.)");
    auto managers = managers_;
    for (auto* m : managers)
        if (m->updatingHeading_ && m->delegate_)
            m->delegate_->locationManagerDidFailWithError(*m, error);
}

void LocationService::tick() {
    if (!source_ || denied_) return;
    auto sample = source_->sample(RunLoop::main().monotonicNow());
    if (!sample) return;
    last_ = sample;
    ++samples_;
    Heading heading;
    heading.x = sample->x;
    heading.y = sample->y;
    heading.z = sample->z;
    // The heading is atan2(-y, x) in degrees, moved into [0, 360). For example, x = 0 and y = -20
    // gives 90, while x = 0 and y = 20 gives -90, stored as 270.
    double degrees = std::atan2(-sample->y, sample->x) * 180.0 / M_PI;
    heading.magneticHeading = degrees < 0 ? degrees + 360 : degrees;
    heading.timestamp = RunLoop::main().wallNow();
    // Index loop: a delegate may create or destroy managers while being told.
    for (std::size_t i = 0; i < managers_.size(); ++i) {
        LocationManager* m = managers_[i];
        if (m->updatingHeading_ && m->delegate_)
            m->delegate_->locationManagerDidUpdateHeading(*m, heading);
    }
    if (tickObserver_) tickObserver_();
}

} // namespace quillet
