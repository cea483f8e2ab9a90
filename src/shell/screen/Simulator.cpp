/*
 * Applies the device-simulator panel's events to the platform services and reports the panel's
 * state. apply reads the event's "type", looks its handler up in kEvents and calls it through a
 * member pointer. A handler answers false with a reason in error, and only a success bumps
 * version_, which tells readers of writeState that something changed. Choosing a replayed trace is
 * split in two: startReplay opens the file at once and reads it through background_. replayRead,
 * posted back to the main loop, installs the source only if no newer choice was made meanwhile, as
 * tracked by replayLoad_.
 */
#include "shell/screen/Simulator.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationService.h"
#include "platform/mail/MailService.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Application.h"
#include "shell/screen/EventFields.h"
#include "shell/sensors/IioMagnetometer.h"
#include "shell/sensors/ReplaySource.h"
#include "shell/sensors/SimulatedField.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

namespace quillet {

namespace {
using json = nlohmann::json;

// The default Background: each piece of work gets its own detached thread, so the simulator never
// waits for it.
void onNewThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

// The sensor event's "source" values and what each chooses.
struct SourceKind {
    std::string_view name;
    SensorSource (*read)(const EventFields& fields);
};
// Maps the sensor event's "source" to a SensorSource; "replay" takes its "path" field and "iio" an
// optional "name", while the other two read no fields.
const SourceKind kSourceKinds[] = {
    {"simulated", [](const EventFields&) -> SensorSource { return SimulatedSensor{}; }},
    {"replay",
     [](const EventFields& fields) -> SensorSource { return ReplaySensor{fields.string("path")}; }},
    {"iio",
     [](const EventFields& fields) -> SensorSource {
         // A missing or empty "name" becomes nullopt, which setSource turns back into an empty
         // string for IioMagnetometer::find.
         std::string name = fields.string("name", "");
         return IioSensor{name.empty() ? std::nullopt : std::optional(name)};
     }},
    {"none", [](const EventFields&) -> SensorSource { return NoSensor{}; }},
};

// The network event's "mode" values, also what the panel's state says.
constexpr std::pair<std::string_view, NetworkOverride> kNetworkModes[] = {
    {"auto", NetworkOverride::None},
    {"wifi", NetworkOverride::WiFi},
    {"cellular", NetworkOverride::Cellular},
    {"offline", NetworkOverride::Offline},
};

// Reverse lookup of kNetworkModes for writeState; a mode missing from the table gives an empty
// name.
std::string_view networkModeName(NetworkOverride mode) {
    for (const auto& [name, value] : kNetworkModes)
        if (value == mode) return name;
    return {};
}
} // namespace

// Each "type" an event may carry, with the member that applies it; apply searches the table in
// order and takes the first match.
const Simulator::Event Simulator::kEvents[] = {
    {"sensor", &Simulator::chooseSource},   {"orientation", &Simulator::turnDevice},
    {"magnet", &Simulator::moveMagnet},     {"position", &Simulator::movePosition},
    {"deny", &Simulator::denyLocation},     {"heading", &Simulator::failHeading},
    {"shake", &Simulator::shake},           {"home", &Simulator::pressHome},
    {"network", &Simulator::chooseNetwork}, {"rotate", &Simulator::rotate},
    {"mail", &Simulator::switchMail},       {"storeSheet", &Simulator::switchStoreSheet},
};

// An empty Background is replaced by onNewThread.
Simulator::Simulator(Background background)
    : background_(background ? std::move(background) : Background(onNewThread)) {}

Simulator::~Simulator() = default;

bool Simulator::mailAccount() const {
    return MailService::shared().canSendMail();
}

SimulatedField* Simulator::simulatedField() const {
    // Null whenever the location source is absent or of another kind, such as a replay or an IIO
    // magnetometer.
    return dynamic_cast<SimulatedField*>(LocationService::shared().source());
}

SimulatedField* Simulator::simulatedField(std::string& error) const {
    SimulatedField* field = simulatedField();
    if (!field) error = "The sensor source is not the simulated field.";
    return field;
}

void Simulator::startReplay(const std::string& path) {
    // Opening is quick and refuses FIFOs, devices and big files; reading may take a while, so
    // the screen goes on answering meanwhile.
    auto file = std::make_shared<ReplaySource::File>(ReplaySource::open(path));
    // Numbers each read: replayLoads_ counts them all and replayLoad_ remembers the latest.
    // Choosing trace A gives load 1, and choosing trace B before A finishes gives load 2, so A's
    // result arrives with 1 ≠ 2 and is dropped. Choosing another source zeroes replayLoad_, and
    // because numbers start at 1, no pending read then matches.
    std::uint64_t load = replayLoad_ = ++replayLoads_;
    // The task holds a weak pointer, not this, because it may finish after the simulator is
    // destroyed.
    background_([weak = weakFactory_.getWeakPtr(), load, path, file] {
        std::shared_ptr<ReplaySource> source;
        std::string error;
        try {
            source = std::make_shared<ReplaySource>(ReplaySource::read(std::move(*file)));
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Dropped when the simulator has gone.
        RunLoop::main().post(weak, &Simulator::replayRead, load, path, source, error);
    });
    logLine("Simulator: reading replay file %s", path.c_str());
}

void Simulator::replayRead(std::uint64_t load, std::string path,
                           std::shared_ptr<ReplaySource> source, std::string error) {
    if (load != replayLoad_) return; // another source was chosen meanwhile
    // Cleared once the awaited read has ended, whatever its outcome.
    replayLoad_ = 0;
    if (source) {
        LocationService::shared().setSource(std::move(source));
        replayPath_ = std::move(path);
        logLine("Simulator: sensor source replay");
    } else {
        logLine("Simulator: replay file refused: %s", error.c_str());
    }
    // Bumped on success and on refusal alike, as this runs after apply has already counted the
    // event.
    ++version_;
}

bool Simulator::setSource(const SensorSource& source, std::string& error) {
    auto& location = LocationService::shared();
    // A replay changes nothing yet: only the file is opened, and a ReplayError from opening
    // becomes the reason; the current source stays until replayRead.
    if (const auto* replay = std::get_if<ReplaySensor>(&source)) {
        try {
            startReplay(replay->path);
        } catch (const ReplayError& e) {
            error = e.what();
            return false;
        }
        return true;
    }
    if (std::holds_alternative<SimulatedSensor>(source)) {
        location.setSource(std::make_shared<SimulatedField>());
    } else if (const auto* iio = std::get_if<IioSensor>(&source)) {
        std::shared_ptr<MagnetometerSource> found = IioMagnetometer::find(iio->name.value_or(""));
        // With no magnetometer found, the previous source stays and a pending replay read still
        // counts.
        if (!found) {
            error = "No IIO magnetometer found.";
            return false;
        }
        location.setSource(std::move(found));
    } else {
        location.setSource(nullptr);
    }
    replayLoad_ = 0; // a trace still being read no longer counts
    return true;
}

bool Simulator::apply(const json& event, std::string& error) {
    EventFields fields(event);
    try {
        std::string type = fields.string("type");
        auto handler = std::ranges::find(kEvents, type, &Event::type);
        if (handler == std::end(kEvents)) {
            error = "Unknown event type \"" + type + "\".";
            return false;
        }
        // Calls the handler through its member pointer on this object; a refusal returns before
        // version_ moves.
        if (!(this->*handler->apply)(fields, error)) return false;
    } catch (const EventFieldError& e) {
        error = e.what();
        return false;
    }
    // Reached only on success, so a refused event leaves version_ unchanged.
    ++version_;
    return true;
}

bool Simulator::chooseSource(const EventFields& fields, std::string& error) {
    std::string kind = fields.string("source");
    auto known = std::ranges::find(kSourceKinds, kind, &SourceKind::name);
    if (known == std::end(kSourceKinds)) {
        error = "Unknown sensor source \"" + kind + "\".";
        return false;
    }
    SensorSource source = known->read(fields);
    if (!setSource(source, error)) return false;
    // A replay names itself once its trace has been read.
    if (!std::holds_alternative<ReplaySensor>(source))
        logLine("Simulator: sensor source %s", kind.c_str());
    return true;
}

bool Simulator::turnDevice(const EventFields& fields, std::string& error) {
    SimulatedField* field = simulatedField(error);
    if (!field) return false;
    // Each angle left out keeps its current value, so {"type":"orientation","yaw":90} turns only
    // the yaw.
    field->setOrientation(fields.number("yaw", field->yaw()),
                          fields.number("pitch", field->pitch()),
                          fields.number("roll", field->roll()));
    return true;
}

bool Simulator::moveMagnet(const EventFields& fields, std::string& error) {
    SimulatedField* field = simulatedField(error);
    if (!field) return false;
    double distance = fields.number("distance", field->magnetDistance());
    double strength = fields.number("strength", field->magnetStrength());
    // setMagnet refuses a magnet whose field at the device would exceed what a magnetometer
    // reports; the reason shows the field it would give, computed from the same distance and
    // strength.
    if (!field->setMagnet(distance, strength)) {
        // Room for the message with its %g value; snprintf would cut anything longer at 159 bytes.
        char text[160];
        std::snprintf(text, sizeof text,
                      "The magnet would give %g µT at the device; a magnetometer reports at most "
                      "±10 T (±10000000 µT).",
                      SimulatedField::magnetField(distance, strength));
        error = text;
        return false;
    }
    return true;
}

bool Simulator::movePosition(const EventFields& fields, std::string& error) {
    // A missing coordinate counts as 0; the bounds are inclusive, so lat 90 and lon −180 pass
    // while lat 90.5 is refused.
    double lat = fields.number("lat", 0), lon = fields.number("lon", 0);
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180) {
        error = "Position out of range.";
        return false;
    }
    LocationService::shared().setPosition(lat, lon);
    return true;
}

bool Simulator::denyLocation(const EventFields& fields, std::string&) {
    LocationService::shared().setDenied(fields.boolean("on"));
    return true;
}

bool Simulator::failHeading(const EventFields&, std::string&) {
    LocationService::shared().reportHeadingFailure();
    return true;
}

bool Simulator::shake(const EventFields&, std::string&) {
    Application::shared().motionShake();
    return true;
}

bool Simulator::pressHome(const EventFields&, std::string&) {
    auto& app = Application::shared();
    // The home event toggles: it backgrounds a foreground app and brings a backgrounded one back.
    if (app.isInBackground()) {
        app.enterForeground();
    } else {
        app.enterBackground();
    }
    return true;
}

bool Simulator::chooseNetwork(const EventFields& fields, std::string& error) {
    std::string mode = fields.string("mode");
    auto known = std::ranges::find(kNetworkModes, mode,
                                   &std::pair<std::string_view, NetworkOverride>::first);
    if (known == std::end(kNetworkModes)) {
        error = "Unknown network \"" + mode + "\".";
        return false;
    }
    ReachabilityService::setNetworkOverride(known->second);
    // Kept for writeState, which reports the mode by its table name.
    network_ = known->second;
    logLine("Simulator: network %s", mode.c_str());
    return true;
}

bool Simulator::rotate(const EventFields& fields, std::string& error) {
    // Without an "orientation" field the event means 1; any int passes the field check, and an
    // empty answer from interfaceOrientationNumbered gives the 1-to-4 reason.
    auto number = fields.has("orientation") ? fields.integer("orientation", INT_MIN, INT_MAX) : 1;
    auto orientation = interfaceOrientationNumbered(number);
    if (!orientation) {
        error = "Orientation must be 1 to 4.";
        return false;
    }
    Application::shared().setDeviceOrientation(*orientation);
    return true;
}

bool Simulator::switchMail(const EventFields& fields, std::string&) {
    bool on = fields.boolean("on");
    auto& mail = MailService::shared();
    // Turning the account on sets up the outbox account unless one is there already.
    if (!on) {
        mail.removeAccount();
    } else if (!mail.canSendMail()) {
        mail.setOutboxAccount();
    }
    logLine("Simulator: mail account %s", on ? "on" : "off");
    return true;
}

bool Simulator::switchStoreSheet(const EventFields& fields, std::string&) {
    bool on = fields.boolean("on");
    StoreCatalogue::shared().setSheetAvailable(on);
    logLine("Simulator: store sheet %s", on ? "available" : "not available");
    return true;
}

void Simulator::writeState(JsonWriter& json) const {
    auto& location = LocationService::shared();
    json.beginObject();
    json.key("source");
    MagnetometerSource* source = location.source();
    // The kind is found by dynamic_cast in this order, and any source that is neither simulated
    // nor replay is named "iio".
    json.string(!source                                 ? "none"
                : dynamic_cast<SimulatedField*>(source) ? "simulated"
                : dynamic_cast<ReplaySource*>(source)   ? "replay"
                                                        : "iio");
    if (source) {
        json.key("description");
        json.string(source->description());
    }
    // Angles and magnet are written only for the simulated field, the one source that has them.
    if (SimulatedField* field = simulatedField()) {
        json.key("yaw");
        json.number(field->yaw());
        json.key("pitch");
        json.number(field->pitch());
        json.key("roll");
        json.number(field->roll());
        json.key("magnetDistance");
        json.number(field->magnetDistance());
        json.key("magnetStrength");
        json.number(field->magnetStrength());
    }
    json.key("replayPath");
    json.string(replayPath_);
    json.key("rate");
    json.number(location.rate());
    // lat and lon are left out until a position is known.
    if (auto p = location.position()) {
        json.key("lat");
        json.exactNumber(p->latitude);
        json.key("lon");
        json.exactNumber(p->longitude);
    }
    json.key("denied");
    json.boolean(location.isDenied());
    json.key("network");
    json.string(networkModeName(network_));
    json.key("mail");
    json.boolean(mailAccount());
    json.key("storeSheet");
    json.boolean(StoreCatalogue::shared().sheetAvailable());
    json.key("orientation");
    json.integer(static_cast<int>(Application::shared().deviceOrientation()));
    json.key("background");
    json.boolean(Application::shared().isInBackground());
    json.endObject();
}

} // namespace quillet
