#pragma once

#include "platform/ui/Control.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillet {

class ViewController;

// Thrown when an interface file cannot be read or bound; the message names the file and the
// outlet, action or property at fault.
class InterfaceLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A view that takes the actions of the controls inside it: the loader offers an action to the
// enclosing views that are targets, innermost first, before the owner.
class ActionTarget {
public:
    virtual ~ActionTarget() = default;
    // Answers whether the target handles the action named `name` (and attached it to `control`).
    virtual bool bindAction(const std::string& name, Control& control) = 0;
};

// Builds view trees from interface files (resources/ui/<name>.json in the main bundle):
//   {"class": "View", "frame": [x, y, w, h], "outlet": "name", "action": "name:",
//    "subviews": [...], plus the class's own properties}
// Outlets and actions are bound on the owner by name; any name that cannot be bound fails
// the whole load with InterfaceLoadError.
class InterfaceLoader {
public:
    static std::shared_ptr<View> load(const std::string& name, ViewController& owner);
    static std::shared_ptr<View> loadFromText(const std::string& json, ViewController& owner,
                                              const std::string& sourceName);

    // Lets the app add view classes of its own ("GraphView").
    using Factory = std::function<std::shared_ptr<View>()>;
    static void registerClass(const std::string& className, Factory factory);
};

} // namespace quillet
