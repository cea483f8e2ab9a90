#include "shell/screen/ScreenEvents.h"

#include "platform/maps/MapView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "shell/screen/Simulator.h"

#include <nlohmann/json.hpp>

namespace quillet {

namespace {
using json = nlohmann::json;

// Depth first, front-most (last added) first.
View* findFront(View& view, const std::function<bool(View&)>& matches) {
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (View* found = findFront(**it, matches)) return found;
    return matches(view) ? &view : nullptr;
}

bool isShown(View& view) {
    for (View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0.01f) return false;
    return true;
}

bool userCanReach(View& view) {
    for (View* v = &view; v; v = v->superview())
        if (!v->isUserInteractionEnabled()) return false;
    return isShown(view);
}

double requireNumber(const json& event, const char* key) {
    auto it = event.find(key);
    if (it == event.end() || !it->is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a number.");
    return it->get<double>();
}
} // namespace

View* ScreenEvents::findTarget(const json& event) {
    std::function<bool(View&)> matches;
    if (auto it = event.find("id"); it != event.end() && it->is_number_unsigned()) {
        auto id = it->get<std::uint64_t>();
        matches = [id](View& v) { return v.id() == id; };
    } else if (auto it = event.find("outlet"); it != event.end() && it->is_string()) {
        auto name = it->get<std::string>();
        matches = [name](View& v) { return v.outletName() == name; };
    } else if (auto it = event.find("tag"); it != event.end() && it->is_number_integer()) {
        int tag = it->get<int>();
        matches = [tag](View& v) { return v.tag() == tag; };
    } else {
        return nullptr;
    }
    const auto& windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (View* found = findFront(**it, matches)) return found;
    return nullptr;
}

std::string ScreenEvents::dispatch(const json& event, Simulator& simulator) {
    if (!event.is_object()) return "An event must be a JSON object.";
    auto typeIt = event.find("type");
    if (typeIt == event.end() || !typeIt->is_string()) return "An event needs a \"type\".";
    std::string type = typeIt->get<std::string>();
    std::string error;
    if (Simulator::handles(type)) {
        simulator.apply(event, error);
        return error;
    }
    auto& app = Application::shared();
    try {
        if (type == "alert") {
            const auto& alerts = app.visibleAlerts();
            if (alerts.empty()) return "No alert is shown.";
            auto alert = alerts.back();
            int button = static_cast<int>(requireNumber(event, "button"));
            if (button < 0 || button >= static_cast<int>(alert->buttonTitles().size()))
                return "The alert has no button " + std::to_string(button) + ".";
            alert->dismissWithClickedButtonIndex(button);
            return {};
        }
        bool known = type == "tap" || type == "switch" || type == "slider" || type == "scroll" ||
                     type == "select" || type == "pin";
        if (!known) return "Unknown event type \"" + type + "\".";
        View* view = findTarget(event);
        if (!view) return "Unknown target: no view with that id, outlet or tag.";
        if (!app.visibleAlerts().empty())
            return "An alert is shown; only its buttons can be pressed.";
        if (!userCanReach(*view)) return "The target view is hidden or does not take touches.";

        if (type == "tap") {
            view->tap();
        } else if (type == "switch") {
            auto* toggle = dynamic_cast<Switch*>(view);
            auto on = event.find("on");
            if (!toggle) return "The target is not a switch.";
            if (on == event.end() || !on->is_boolean()) return "\"on\" must be true or false.";
            toggle->userSetOn(on->get<bool>());
        } else if (type == "slider") {
            auto* slider = dynamic_cast<Slider*>(view);
            if (!slider) return "The target is not a slider.";
            slider->userMoved(static_cast<float>(requireNumber(event, "value")),
                              event.value("released", true));
        } else if (type == "scroll") {
            float offset = static_cast<float>(requireNumber(event, "offset"));
            if (auto* text = dynamic_cast<TextView*>(view)) {
                text->setContentOffset(offset);
            } else if (auto* table = dynamic_cast<TableView*>(view)) {
                table->setContentOffset(offset);
            } else {
                return "The target does not scroll.";
            }
        } else if (type == "select") {
            auto* table = dynamic_cast<TableView*>(view);
            if (!table) return "The target is not a table.";
            IndexPath path{static_cast<int>(requireNumber(event, "section")),
                           static_cast<int>(requireNumber(event, "row"))};
            if (!table->cellForRowAtIndexPath(path)) return "The table has no such row.";
            table->userSelectedRow(path);
        } else {
            auto* map = dynamic_cast<MapView*>(view);
            if (!map) return "The target is not a map.";
            auto index = static_cast<std::size_t>(requireNumber(event, "index"));
            if (index >= map->annotations().size()) return "The map has no such pin.";
            map->selectAnnotation(map->annotations()[index].get(), true);
        }
    } catch (const std::invalid_argument& e) {
        return e.what();
    } catch (const json::exception& e) {
        return std::string("Bad event: ") + e.what();
    }
    return {};
}

} // namespace quillet
