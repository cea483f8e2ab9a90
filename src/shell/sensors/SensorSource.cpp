/*
 * Maps the command line's sensor text to a SensorSource, exact words first, then the "iio:" and
 * "replay:" prefixes.
 */
#include "shell/sensors/SensorSource.h"

namespace quillet {

std::optional<SensorSource> parseSensorSource(std::string_view text) {
    if (text == "simulated") return SimulatedSensor{};
    if (text == "none") return NoSensor{};
    if (text == "iio") return IioSensor{};
    if (text.starts_with("iio:")) {
        std::string_view name = text.substr(4);
        return IioSensor{name.empty() ? std::nullopt : std::optional<std::string>(name)};
    }
    // size() > 7 refuses a bare "replay:" with no path.
    if (text.starts_with("replay:") && text.size() > 7)
        return ReplaySensor{std::string(text.substr(7))};
    return std::nullopt;
}

} // namespace quillet
