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

#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

namespace quillet {

namespace {
using json = nlohmann::json;

const char* const kTypes[] = {"sensor", "orientation", "magnet",  "position", "deny", "heading",
                              "shake",  "home",        "network", "rotate",   "mail", "storeSheet"};

void onNewThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}
} // namespace

// A trace being read in the background for the simulator that started it.
struct Simulator::ReplayLoad {
    Simulator* simulator;
    std::string path;
    std::shared_ptr<ReplaySource> source; // when read
    std::string error;                    // when it could not be used
};

Simulator::Simulator(Background background)
    : background_(background ? std::move(background) : Background(onNewThread)) {}

Simulator::~Simulator() = default;

bool Simulator::handles(const std::string& type) {
    for (const char* t : kTypes)
        if (type == t) return true;
    return false;
}

bool Simulator::mailAccount() const {
    return MailService::shared().canSendMail();
}

SimulatedField* Simulator::simulatedField() const {
    return dynamic_cast<SimulatedField*>(LocationService::shared().source());
}

void Simulator::startReplay(const std::string& path) {
    // Opening is quick and refuses FIFOs, devices and big files; reading may take a while, so
    // the screen goes on answering meanwhile.
    auto file = std::make_shared<ReplaySource::File>(ReplaySource::open(path));
    auto load = std::make_shared<ReplayLoad>(ReplayLoad{this, path, nullptr, {}});
    replayLoad_ = load;
    std::weak_ptr<ReplayLoad> weak = load;
    background_([weak, file] {
        std::shared_ptr<ReplaySource> source;
        std::string error;
        try {
            source = std::make_shared<ReplaySource>(ReplaySource::read(std::move(*file)));
        } catch (const std::exception& e) {
            error = e.what();
        }
        RunLoop::main().post([weak, source, error] {
            // Dropped when the simulator has gone or another source was chosen meanwhile.
            if (auto load = weak.lock()) {
                load->source = source;
                load->error = error;
                load->simulator->replayRead(*load);
            }
        });
    });
    logLine("Simulator: reading replay file %s", path.c_str());
}

void Simulator::replayRead(ReplayLoad& load) {
    replayLoad_.reset(); // the caller holds `load` until this returns
    if (load.source) {
        LocationService::shared().setSource(load.source);
        replayPath_ = load.path;
        logLine("Simulator: sensor source replay");
    } else {
        logLine("Simulator: replay file refused: %s", load.error.c_str());
    }
    ++version_;
}

bool Simulator::setSource(const json& event, std::string& error) {
    EventFields fields(event);
    std::string kind = fields.string("source");
    auto& location = LocationService::shared();
    if (kind == "replay") {
        std::string path = fields.string("path");
        try {
            startReplay(path);
        } catch (const ReplayError& e) {
            error = e.what();
            return false;
        }
        return true;
    }
    if (kind == "simulated") {
        location.setSource(std::make_shared<SimulatedField>());
    } else if (kind == "iio") {
        std::shared_ptr<MagnetometerSource> iio = IioMagnetometer::find(fields.string("name", ""));
        if (!iio) {
            error = "No IIO magnetometer found.";
            return false;
        }
        location.setSource(std::move(iio));
    } else if (kind == "none") {
        location.setSource(nullptr);
    } else {
        error = "Unknown sensor source \"" + kind + "\".";
        return false;
    }
    replayLoad_.reset(); // a trace still being read no longer counts
    logLine("Simulator: sensor source %s", kind.c_str());
    return true;
}

bool Simulator::apply(const json& event, std::string& error) {
    EventFields fields(event);
    auto& location = LocationService::shared();
    auto& app = Application::shared();
    try {
        std::string type = fields.string("type");
        if (type == "sensor") {
            if (!setSource(event, error)) return false;
        } else if (type == "orientation" || type == "magnet") {
            SimulatedField* field = simulatedField();
            if (!field) {
                error = "The sensor source is not the simulated field.";
                return false;
            }
            if (type == "orientation") {
                field->setOrientation(fields.number("yaw", field->yaw()),
                                      fields.number("pitch", field->pitch()),
                                      fields.number("roll", field->roll()));
            } else {
                double distance = fields.number("distance", field->magnetDistance());
                double strength = fields.number("strength", field->magnetStrength());
                if (!field->setMagnet(distance, strength)) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "The magnet would give %g µT at the device; a magnetometer "
                                  "reports at most ±10 T (±10000000 µT).",
                                  SimulatedField::magnetField(distance, strength));
                    error = text;
                    return false;
                }
            }
        } else if (type == "position") {
            double lat = fields.number("lat", 0), lon = fields.number("lon", 0);
            if (lat < -90 || lat > 90 || lon < -180 || lon > 180) {
                error = "Position out of range.";
                return false;
            }
            location.setPosition(lat, lon);
        } else if (type == "deny") {
            location.setDenied(fields.boolean("on"));
        } else if (type == "heading") {
            location.reportHeadingFailure();
        } else if (type == "shake") {
            app.motionShake();
        } else if (type == "home") {
            if (app.isInBackground()) {
                app.enterForeground();
            } else {
                app.enterBackground();
            }
        } else if (type == "network") {
            std::string mode = fields.string("mode");
            NetworkOverride value;
            if (mode == "wifi") {
                value = NetworkOverride::WiFi;
            } else if (mode == "cellular") {
                value = NetworkOverride::Cellular;
            } else if (mode == "offline") {
                value = NetworkOverride::Offline;
            } else if (mode == "auto") {
                value = NetworkOverride::None;
            } else {
                error = "Unknown network \"" + mode + "\".";
                return false;
            }
            ReachabilityService::setNetworkOverride(value);
            network_ = mode;
            logLine("Simulator: network %s", mode.c_str());
        } else if (type == "rotate") {
            auto orientation =
                fields.has("orientation") ? fields.integer("orientation", INT_MIN, INT_MAX) : 1;
            if (orientation < 1 || orientation > 4) {
                error = "Orientation must be 1 to 4.";
                return false;
            }
            app.setDeviceOrientation(static_cast<int>(orientation));
        } else if (type == "mail") {
            bool on = fields.boolean("on");
            auto& mail = MailService::shared();
            // Turning the account on sets up the outbox account unless one is there already.
            if (!on) {
                mail.removeAccount();
            } else if (!mail.canSendMail()) {
                mail.setOutboxAccount();
            }
            logLine("Simulator: mail account %s", on ? "on" : "off");
        } else if (type == "storeSheet") {
            bool on = fields.boolean("on");
            StoreCatalogue::shared().setSheetAvailable(on);
            logLine("Simulator: store sheet %s", on ? "available" : "not available");
        } else {
            error = "Unknown event type \"" + type + "\".";
            return false;
        }
    } catch (const EventFieldError& e) {
        error = e.what();
        return false;
    }
    ++version_;
    return true;
}

void Simulator::writeState(JsonWriter& json) const {
    auto& location = LocationService::shared();
    json.beginObject();
    json.key("source");
    MagnetometerSource* source = location.source();
    json.string(!source                                 ? "none"
                : dynamic_cast<SimulatedField*>(source) ? "simulated"
                : dynamic_cast<ReplaySource*>(source)   ? "replay"
                                                        : "iio");
    if (source) {
        json.key("description");
        json.string(source->description());
    }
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
    if (auto p = location.position()) {
        json.key("lat");
        json.exactNumber(p->latitude);
        json.key("lon");
        json.exactNumber(p->longitude);
    }
    json.key("denied");
    json.boolean(location.isDenied());
    json.key("network");
    json.string(network_);
    json.key("mail");
    json.boolean(mailAccount());
    json.key("storeSheet");
    json.boolean(StoreCatalogue::shared().sheetAvailable());
    json.key("orientation");
    json.integer(Application::shared().deviceOrientation());
    json.key("background");
    json.boolean(Application::shared().isInBackground());
    json.endObject();
}

} // namespace quillet
