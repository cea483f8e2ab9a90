#pragma once

#include "platform/location/MagnetometerSource.h"

#include <random>

namespace quillet {

// A simulated magnetometer: the Earth's field (about 50 µT, as in southern England) seen by a
// device held in a given orientation that sways a little, plus a bar magnet that can be moved
// towards the device, plus a little noise. Seeded, so the same calls give the same readings.
// Like a real sensor it saturates: no component goes past kMagnetometerRange.
class SimulatedField final : public MagnetometerSource {
public:
    explicit SimulatedField(unsigned seed = 1);

    std::optional<FieldSample> sample(MonotonicTime time) override;
    std::string description() const override { return "simulated"; }

    // Device orientation in degrees: yaw from magnetic north, pitch and roll.
    void setOrientation(double yaw, double pitch, double roll);
    // A magnet on the device's x axis at `distanceCm` (0 removes it), with a moment that gives
    // `strength` µT at 5 cm. A magnet whose field at the device would pass what a magnetometer
    // reports (kMagnetometerRange) is refused: nothing changes and the answer is false.
    bool setMagnet(double distanceCm, double strength = 400);
    // The field such a magnet gives at the device, in µT (0 without a magnet).
    static double magnetField(double distanceCm, double strength);
    void setNoise(double standardDeviation) { noise_ = standardDeviation; }
    // Hand sway: slow turning of a few degrees, so the readings move as in a hand.
    void setSway(bool on) { sway_ = on; }

    double yaw() const { return yaw_; }
    double pitch() const { return pitch_; }
    double roll() const { return roll_; }
    double magnetDistance() const { return magnetDistance_; }
    double magnetStrength() const { return magnetStrength_; }
    double noise() const { return noise_; }
    bool sway() const { return sway_; }

private:
    std::mt19937 random_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    double yaw_ = 0, pitch_ = 0, roll_ = 0;
    double magnetDistance_ = 0, magnetStrength_ = 400;
    double noise_ = 0.15;
    bool sway_ = true;
    std::optional<MonotonicTime> start_; // of the first reading
};

} // namespace quillet
