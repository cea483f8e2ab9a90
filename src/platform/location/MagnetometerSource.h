#pragma once

#include <optional>
#include <string>

namespace quillet {

struct FieldSample {
    double x = 0, y = 0, z = 0; // microtesla
};

// Where the device's field readings come from (a simulation, a recorded trace, a real sensor).
// Called on the main thread at the sensor rate.
class MagnetometerSource {
public:
    virtual ~MagnetometerSource() = default;
    // The field at clock time `time` (seconds); nullopt when the sensor could not be read.
    virtual std::optional<FieldSample> sample(double time) = 0;
    virtual std::string description() const = 0;
};

} // namespace quillet
