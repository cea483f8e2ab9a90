#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillet {

// Where the device's field readings come from, as the command line and the simulator panel
// choose it.
// The simulated Earth field (SimulatedField).
struct SimulatedSensor {
    bool operator==(const SimulatedSensor&) const = default;
};
// A recorded CSV trace (ReplaySource).
struct ReplaySensor {
    std::string path;
    bool operator==(const ReplaySensor&) const = default;
};
// A Linux IIO magnetometer (IioMagnetometer): the one with this name, else the first found.
struct IioSensor {
    std::optional<std::string> name;
    bool operator==(const IioSensor&) const = default;
};
// A device without a magnetometer.
struct NoSensor {
    bool operator==(const NoSensor&) const = default;
};
using SensorSource = std::variant<SimulatedSensor, ReplaySensor, IioSensor, NoSensor>;

// The command line's form: "simulated", "replay:FILE", "iio", "iio:NAME" or "none"; nullopt
// for anything else (an empty FILE included).
std::optional<SensorSource> parseSensorSource(std::string_view text);

} // namespace quillet
