#pragma once

#include "platform/foundation/WeakPtr.h"
#include "platform/reachability/ReachabilityService.h"
#include "shell/screen/JsonWriter.h"
#include "shell/sensors/SensorSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quillet {

class EventFields;
class ReplaySource;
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

    // The panel's state as a JSON object; version() moves whenever it changes.
    void writeState(JsonWriter& json) const;
    std::uint64_t version() const { return version_; }

    // Whether the device has a mail account (the panel turns the outbox account on and off).
    bool mailAccount() const;

private:
    // A simulator event: its "type" and what applies it (false with a reason when refused).
    struct Event {
        std::string_view type;
        bool (Simulator::*apply)(const EventFields& fields, std::string& error);
    };
    static const Event kEvents[];

    bool chooseSource(const EventFields& fields, std::string& error);
    bool turnDevice(const EventFields& fields, std::string& error);
    bool moveMagnet(const EventFields& fields, std::string& error);
    bool movePosition(const EventFields& fields, std::string& error);
    bool denyLocation(const EventFields& fields, std::string& error);
    bool failHeading(const EventFields& fields, std::string& error);
    bool shake(const EventFields& fields, std::string& error);
    bool pressHome(const EventFields& fields, std::string& error);
    bool chooseNetwork(const EventFields& fields, std::string& error);
    bool rotate(const EventFields& fields, std::string& error);
    bool switchMail(const EventFields& fields, std::string& error);
    bool switchStoreSheet(const EventFields& fields, std::string& error);

    SimulatedField* simulatedField() const;
    // The same, or null with the reason in `error`.
    SimulatedField* simulatedField(std::string& error) const;
    bool setSource(const SensorSource& source, std::string& error);
    void startReplay(const std::string& path);
    // The end of the background read number `load` of the trace at `path`: its source, or why
    // it cannot be used.
    void replayRead(std::uint64_t load, std::string path, std::shared_ptr<ReplaySource> source,
                    std::string error);

    Background background_;
    std::uint64_t version_ = 1;
    NetworkOverride network_ = NetworkOverride::None;
    std::string replayPath_;
    // The number of the trace read last started (0: none is being read); a newer choice of
    // source replaces it, and the result of a read that no longer counts is dropped.
    std::uint64_t replayLoad_ = 0;
    std::uint64_t replayLoads_ = 0;
    WeakPtrFactory<Simulator> weakFactory_{this};
};

} // namespace quillet
