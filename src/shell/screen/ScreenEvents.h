#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quillet {

class Simulator;
class View;

// Applies one input event from the screen to the app, as a person's touch would:
//   {"type": "tap", "outlet": "stopWatch"}           a tap on a view
//   {"type": "switch", "tag": 666, "on": true}       a switch turned
//   {"type": "slider", "tag": 888, "value": 37.5}    a slider moved (and let go)
//   {"type": "scroll", "outlet": "logText", "offset": 120}
//   {"type": "select", "outlet": "myTableView", "section": 2, "row": 1}
//   {"type": "pin", "outlet": "mapView", "index": 1} a pin tapped
//   {"type": "alert", "button": 1}                   a button of the front alert
// plus the simulator's events. A view is named by "id" (from the screen JSON), "outlet" or
// "tag"; the front-most match wins. A switch or slider event naming a table cell works the
// cell's switch or slider. Events reach only what a person could touch: nothing under an
// alert, a presented screen or another view, nothing hidden, transparent, disabled or off the
// screen. Main thread only.
class ScreenEvents {
public:
    // Answers an empty string when applied, otherwise a one-line reason (a field of the wrong
    // type is named). Throws nothing.
    static std::string dispatch(const nlohmann::json& event, Simulator& simulator);
    // The front-most view the event names, shown or not, or null. Throws EventFieldError for
    // an "id", "outlet" or "tag" of the wrong type.
    static View* findTarget(const nlohmann::json& event);
};

} // namespace quillet
