#pragma once

#include "platform/sensors/DeviceOrientation.h"

#include <chrono>

namespace quillet {

// A deterministic turning of the device that sweeps every direction of the field across the
// sensor, for the simulator and for tests of calibration. The device swings through a
// figure-eight (roll through ±170° on the lobes while pitch goes through ±85° twice per loop)
// and the figure slowly turns, by a full turn of roll and of yaw per sweep, so that successive
// loops pass through new directions. One sweep (8 loops of 6 s, 48 s) reaches every cell of
// the sphere's grid (SphereGrid) at 20 samples a second; the motion repeats after each sweep
// and is continuous, so it can be played at any rate and for any length of time.
class ScriptedRotation {
public:
    static constexpr double kLoopPeriod = 6; // seconds per figure-eight
    static constexpr int kLoopsPerSweep = 8;
    static constexpr double kSweepDuration = kLoopPeriod * kLoopsPerSweep; // seconds

    // The orientation `elapsed` after the start of the script (negative times run backwards).
    static DeviceOrientation orientationAt(std::chrono::duration<double> elapsed);
};

} // namespace quillet
