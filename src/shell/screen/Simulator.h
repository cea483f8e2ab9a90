#pragma once

#include "shell/screen/JsonWriter.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quillet {

class SimulatedField;

// The device-simulator panel's inputs: where the field readings come from (the simulated
// Earth field with orientation and a movable magnet, a replayed CSV trace, a Linux IIO
// magnetometer), the position, location permission and heading failure, shake, the home
// button, the network, rotation, whether a mail account is set up and whether the store offers
// its in-app product sheet. Main thread only.
class Simulator {
public:
    // Applies one simulator event ({"type": "magnet", ...}). Answers false with a one-line
    // reason when the event is not a simulator event or its values are wrong.
    bool apply(const nlohmann::json& event, std::string& error);
    // Whether `type` names a simulator event.
    static bool handles(const std::string& type);

    // The panel's state as a JSON object; version() moves whenever it changes.
    void writeState(JsonWriter& json) const;
    std::uint64_t version() const { return version_; }

    // Whether the device has a mail account (the panel turns the outbox account on and off).
    bool mailAccount() const;

private:
    SimulatedField* simulatedField() const;
    bool setSource(const nlohmann::json& event, std::string& error);

    std::uint64_t version_ = 1;
    std::string network_ = "auto";
    std::string replayPath_;
};

} // namespace quillet
