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
// "tag"; the front-most match wins. Main thread only.
class ScreenEvents {
public:
    // Answers an empty string when applied, otherwise a one-line reason.
    static std::string dispatch(const nlohmann::json& event, Simulator& simulator);
    // The front-most visible-or-not view the event names, or null.
    static View* findTarget(const nlohmann::json& event);
};

} // namespace quillet
