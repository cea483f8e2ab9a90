/*
 * Applies a JSON event from the browser to the app's views and answers an error text, empty when
 * it succeeded. dispatch catches the exceptions; apply reads "type" and looks it up in
 * kScreenEvents, handing every unlisted type to the simulator. Touch types go through touchTarget,
 * which finds the view by id, outlet or tag with findTarget, searching windows and subviews
 * front-most first. Each handler checks the view's kind, reads its fields, then asks reachOf
 * whether a person could touch the view before acting on it.
 */
#include "shell/screen/ScreenEvents.h"

#include "platform/maps/MapView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/HitTesting.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "shell/screen/EventFields.h"
#include "shell/screen/Simulator.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

namespace quillet {

namespace {
using json = nlohmann::json;

// Depth first, front-most (last added) first.
View* findFront(View& view, const std::function<bool(View&)>& matches) {
    // Subviews are walked last first, so a view added later, in front, is found before those
    // behind it; children come before the view itself, so the deepest match wins.
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (View* found = findFront(**it, matches)) return found;
    return matches(view) ? &view : nullptr;
}

// A switch or slider named through its table cell (settings rows carry the tag on the cell).
template <typename ControlType> ControlType* controlOf(View* view) {
    if (auto* control = dynamic_cast<ControlType*>(view)) return control;
    // A cell without such a control also yields nullptr through findFront, so the caller reports
    // the wrong kind of target.
    if (!dynamic_cast<TableViewCell*>(view)) return nullptr;
    // The static_cast holds because the predicate only accepts views of ControlType.
    return static_cast<ControlType*>(
        findFront(*view, [](View& v) { return dynamic_cast<ControlType*>(&v) != nullptr; }));
}

// Why a person could not touch the view, or empty when they could.
std::string unreachable(View& view) {
    switch (reachOf(view)) {
    case Reach::Touchable:
        return {};
    case Reach::UnderAlert:
        return "An alert is shown; only its buttons can be pressed.";
    case Reach::Hidden:
        return "The target view is hidden.";
    case Reach::TakesNoTouches:
        return "The target view does not take touches.";
    case Reach::Disabled:
        return "The target control is disabled.";
    case Reach::OffScreen:
        return "The target view is not on the screen.";
    case Reach::Covered:
        return "The target view is covered by what is in front of it.";
    }
    // Reached only for a Reach value not listed above.
    return {};
}

std::string pressAlertButton(const json&, const EventFields& fields) {
    const auto& alerts = Application::shared().visibleAlerts();
    if (alerts.empty()) return "No alert is shown.";
    // The front-most alert is the last one in visibleAlerts.
    auto alert = alerts.back();
    // Any int is read and checked against the button count, so the message names the bad index:
    // with two buttons, button 2 gives "The alert has no button 2."
    auto button = fields.integer("button", INT_MIN, INT_MAX);
    if (button < 0 || button >= static_cast<std::int64_t>(alert->buttonTitles().size()))
        return "The alert has no button " + std::to_string(button) + ".";
    alert->dismissWithClickedButtonIndex(static_cast<int>(button));
    return {};
}

std::string toggle(View& view, const EventFields& fields) {
    auto* toggle = controlOf<Switch>(&view);
    if (!toggle) return "The target is not a switch.";
    // Fields are read before reachability, so a malformed event reports its field error first.
    bool on = fields.boolean("on");
    if (auto why = unreachable(*toggle); !why.empty()) return why;
    toggle->userSetOn(on);
    return {};
}

std::string slide(View& view, const EventFields& fields) {
    auto* slider = controlOf<Slider>(&view);
    if (!slider) return "The target is not a slider.";
    double value = fields.number("value");
    // A slide with no "released" counts as released.
    bool released = fields.boolean("released", true);
    if (auto why = unreachable(*slider); !why.empty()) return why;
    slider->userMoved(static_cast<float>(value), released);
    return {};
}

std::string tap(View& view, const EventFields&) {
    if (auto why = unreachable(view); !why.empty()) return why;
    view.tap();
    return {};
}

std::string scroll(View& view, const EventFields& fields) {
    double offset = fields.number("offset");
    auto* text = dynamic_cast<TextView*>(&view);
    auto* table = dynamic_cast<TableView*>(&view);
    if (!text && !table) return "The target does not scroll.";
    if (auto why = unreachable(view); !why.empty()) return why;
    if (text) text->setContentOffset(static_cast<float>(offset));
    if (table) table->setContentOffset(static_cast<float>(offset));
    return {};
}

std::string select(View& view, const EventFields& fields) {
    auto* table = dynamic_cast<TableView*>(&view);
    if (!table) return "The target is not a table.";
    // Brace initialisation reads section before row, so a bad section is reported first; a path
    // the table lacks is caught by the null cell below.
    IndexPath path{static_cast<int>(fields.integer("section", INT_MIN, INT_MAX)),
                   static_cast<int>(fields.integer("row", INT_MIN, INT_MAX))};
    TableViewCell* cell = table->cellForRowAtIndexPath(path);
    if (!cell) return "The table has no such row.";
    // Reachability is checked on the cell, not the table.
    if (auto why = unreachable(*cell); !why.empty()) return why; // the row is what is touched
    table->userSelectedRow(path);
    return {};
}

std::string pin(View& view, const EventFields& fields) {
    auto* map = dynamic_cast<MapView*>(&view);
    if (!map) return "The target is not a map.";
    auto index = fields.integer("index", INT_MIN, INT_MAX);
    if (index < 0 || index >= static_cast<std::int64_t>(map->annotations().size()))
        return "The map has no such pin.";
    if (auto why = unreachable(*map); !why.empty()) return why;
    map->selectAnnotation(map->annotations()[static_cast<std::size_t>(index)].get(), true);
    return {};
}

// A touch on a view of the app's screens: the handler gets the view the event names.
template <std::string (*touch)(View&, const EventFields&)>
std::string touchTarget(const json& event, const EventFields& fields) {
    // findTarget reads the id, outlet or tag from the same event.
    View* view = ScreenEvents::findTarget(event);
    if (!view) return "Unknown target: no view with that id, outlet or tag.";
    return touch(*view, fields);
}

// The screen's own events by "type"; every other type goes to the simulator.
struct ScreenEvent {
    std::string_view type;
    std::string (*apply)(const json& event, const EventFields& fields);
};
// Matched against "type" exactly; a type missing here is handed to the simulator.
const ScreenEvent kScreenEvents[] = {
    {"tap", touchTarget<tap>},       {"switch", touchTarget<toggle>},
    {"slider", touchTarget<slide>},  {"scroll", touchTarget<scroll>},
    {"select", touchTarget<select>}, {"pin", touchTarget<pin>},
    {"alert", pressAlertButton},
};

std::string apply(const json& event, Simulator& simulator) {
    EventFields fields(event);
    // A missing type gets its own message; a type that is not a string throws EventFieldError.
    if (!fields.has("type")) return "An event needs a \"type\".";
    std::string type = fields.string("type");
    // The projection compares each entry's string_view type with the event's type.
    auto own = std::ranges::find(kScreenEvents, type, &ScreenEvent::type);
    if (own != std::end(kScreenEvents)) return own->apply(event, fields);
    std::string error;
    simulator.apply(event, error);
    return error;
}
} // namespace

View* ScreenEvents::findTarget(const json& event) {
    EventFields fields(event);
    std::function<bool(View&)> matches;
    if (fields.has("id")) {
        // Ids must be from 0 to INT64_MAX; when several keys are present, id wins over outlet and
        // outlet over tag.
        auto id = static_cast<std::uint64_t>(fields.integer("id", 0, INT64_MAX));
        matches = [id](View& v) { return v.id() == id; };
    } else if (fields.has("outlet")) {
        auto name = fields.string("outlet");
        matches = [name](View& v) { return v.outletName() == name; };
    } else if (fields.has("tag")) {
        auto tag = static_cast<int>(fields.integer("tag", INT_MIN, INT_MAX));
        matches = [tag](View& v) { return v.tag() == tag; };
    } else {
        return nullptr;
    }
    const auto& windows = Application::shared().windows();
    // Windows are searched last first, so the front window answers before those behind it.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (View* found = findFront(**it, matches)) return found;
    return nullptr;
}

std::string ScreenEvents::dispatch(const json& event, Simulator& simulator) {
    // Checked before EventFields, which needs its event to be an object.
    if (!event.is_object()) return "An event must be a JSON object.";
    try {
        return apply(event, simulator);
    } catch (const EventFieldError& e) {
        return e.what();
    } catch (const std::exception& e) {
        // A fault the event ran into: the device goes on and the sender hears why.
        return std::string("The event could not be applied: ") + e.what();
    }
}

} // namespace quillet
