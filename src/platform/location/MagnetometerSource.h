#pragma once

#include "platform/foundation/Time.h"

#include <optional>
#include <string>

namespace quillet {

struct FieldSample {
    double x = 0, y = 0, z = 0; // microtesla
};

// The largest component a magnetometer reports, in microtesla (±10 T). A replayed trace with a
// component beyond it is refused and the simulation never makes one.
inline constexpr double kMagnetometerRange = 1e7;

// Where the device's field readings come from (a simulation, a recorded trace, a real sensor).
// Called on the main thread.
class MagnetometerSource {
public:
    virtual ~MagnetometerSource() = default;
    // The field at `time`; nullopt when the sensor could not be read.
    // Sources read on demand are asked at the sensor rate; a source with times of its own
    // (see nextReadingTime) hands out its readings in order, one per call.
    virtual std::optional<FieldSample> sample(MonotonicTime time) = 0;
    virtual std::string description() const = 0;
    // For sources whose readings carry their own times (a recorded trace): when the reading the
    // next `sample` call hands out is due, counted from the first reading. The device then
    // delivers every reading at its time, whatever the sensor rate. Sources read on demand
    // answer nullopt.
    virtual std::optional<Duration> nextReadingTime() const { return std::nullopt; }
};

} // namespace quillet
