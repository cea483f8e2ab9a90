#pragma once

#include "shell/screen/JsonWriter.h"

#include <cstdint>
#include <functional>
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
    // Runs slow work (reading a trace file) away from the main thread; the work posts its
    // result back to the main run loop.
    using Background = std::function<void(std::function<void()> work)>;
    // By default each piece of work runs on a thread of its own.
    explicit Simulator(Background background = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Applies one simulator event ({"type": "magnet", ...}). Answers false with a one-line
    // reason when the event is not a simulator event or its values are wrong. A replayed trace
    // is opened at once (a path that is missing, not a regular file or too big is refused
    // here) and read in the background: the source changes when it has been read, and a trace
    // that cannot be used is reported in the developer log.
    bool apply(const nlohmann::json& event, std::string& error);
    // Whether `type` names a simulator event.
    static bool handles(const std::string& type);

    // The panel's state as a JSON object; version() moves whenever it changes.
    void writeState(JsonWriter& json) const;
    std::uint64_t version() const { return version_; }

    // Whether the device has a mail account (the panel turns the outbox account on and off).
    bool mailAccount() const;

private:
    struct ReplayLoad;
    SimulatedField* simulatedField() const;
    bool setSource(const nlohmann::json& event, std::string& error);
    void startReplay(const std::string& path);
    void replayRead(ReplayLoad& load);

    Background background_;
    std::uint64_t version_ = 1;
    std::string network_ = "auto";
    std::string replayPath_;
    // The trace being read; a newer choice of source replaces it and its result is dropped.
    std::shared_ptr<ReplayLoad> replayLoad_;
};

} // namespace quillet
