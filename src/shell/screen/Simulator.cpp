#include "shell/screen/Simulator.h"

#include "platform/foundation/Log.h"
#include "platform/location/LocationService.h"
#include "platform/mail/MailService.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Application.h"
#include "shell/sensors/IioMagnetometer.h"
#include "shell/sensors/ReplaySource.h"
#include "shell/sensors/SimulatedField.h"

#include <nlohmann/json.hpp>

namespace quillet {

namespace {
using json = nlohmann::json;

double number(const json& event, const char* key, double fallback) {
    auto it = event.find(key);
    if (it == event.end()) return fallback;
    if (!it->is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
    return it->get<double>();
}

bool flag(const json& event, const char* key) {
    auto it = event.find(key);
    if (it == event.end() || !it->is_boolean())
        throw std::invalid_argument(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

const char* const kTypes[] = {"sensor", "orientation", "magnet",  "position", "deny", "heading",
                              "shake",  "home",        "network", "rotate",   "mail", "storeSheet"};
} // namespace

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

bool Simulator::setSource(const json& event, std::string& error) {
    std::string kind = event.value("source", "");
    auto& location = LocationService::shared();
    if (kind == "simulated") {
        location.setSource(std::make_shared<SimulatedField>());
    } else if (kind == "replay") {
        std::string path = event.value("path", "");
        try {
            location.setSource(std::make_shared<ReplaySource>(ReplaySource::fromFile(path)));
        } catch (const ReplayError& e) {
            error = e.what();
            return false;
        }
        replayPath_ = path;
    } else if (kind == "iio") {
        std::shared_ptr<MagnetometerSource> iio = IioMagnetometer::find(event.value("name", ""));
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
    logLine("Simulator: sensor source %s", kind.c_str());
    return true;
}

bool Simulator::apply(const json& event, std::string& error) {
    std::string type = event.value("type", "");
    auto& location = LocationService::shared();
    auto& app = Application::shared();
    try {
        if (type == "sensor") {
            if (!setSource(event, error)) return false;
        } else if (type == "orientation" || type == "magnet") {
            SimulatedField* field = simulatedField();
            if (!field) {
                error = "The sensor source is not the simulated field.";
                return false;
            }
            if (type == "orientation") {
                field->setOrientation(number(event, "yaw", field->yaw()),
                                      number(event, "pitch", field->pitch()),
                                      number(event, "roll", field->roll()));
            } else {
                field->setMagnet(number(event, "distance", field->magnetDistance()),
                                 number(event, "strength", field->magnetStrength()));
            }
        } else if (type == "position") {
            double lat = number(event, "lat", 0), lon = number(event, "lon", 0);
            if (lat < -90 || lat > 90 || lon < -180 || lon > 180) {
                error = "Position out of range.";
                return false;
            }
            location.setPosition(lat, lon);
        } else if (type == "deny") {
            location.setDenied(flag(event, "on"));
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
            std::string mode = event.value("mode", "");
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
            int orientation = static_cast<int>(number(event, "orientation", 1));
            if (orientation < 1 || orientation > 4) {
                error = "Orientation must be 1 to 4.";
                return false;
            }
            app.setDeviceOrientation(orientation);
        } else if (type == "mail") {
            bool on = flag(event, "on");
            auto& mail = MailService::shared();
            // Turning the account on sets up the outbox account unless one is there already.
            if (!on) {
                mail.removeAccount();
            } else if (!mail.canSendMail()) {
                mail.setOutboxAccount();
            }
            logLine("Simulator: mail account %s", on ? "on" : "off");
        } else if (type == "storeSheet") {
            bool on = flag(event, "on");
            StoreCatalogue::shared().setSheetAvailable(on);
            logLine("Simulator: store sheet %s", on ? "available" : "not available");
        } else {
            error = "Unknown event type \"" + type + "\".";
            return false;
        }
    } catch (const std::invalid_argument& e) {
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
