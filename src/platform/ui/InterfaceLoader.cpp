/*
 * Turns a JSON interface description into a tree of views. The text is parsed, then build walks it
 * depth-first: it makes each view from the factory table, sets its properties, binds its outlet
 * and action on the owner, and builds and adds its subviews in file order. During the walk a stack
 * of the views enclosing the current one is kept, so an action can go to the innermost enclosing
 * ActionTarget before the owner. Every problem throws InterfaceLoadError with a message naming the
 * file, the view's class, outlet and path, and the first error ends the whole load.
 */
#include "platform/ui/InterfaceLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quillet {

namespace {
using json = nlohmann::json;

std::map<std::string, InterfaceLoader::Factory>& factories() {
    // A function-local static, so the built-in classes exist before registerClass or build first
    // touch the map, whatever the order of static initialisation.
    static std::map<std::string, InterfaceLoader::Factory> map = {
        {"View", [] { return std::make_shared<View>(); }},
        {"Window", [] { return std::make_shared<Window>(); }},
        {"Label", [] { return std::make_shared<Label>(); }},
        {"Button", [] { return std::make_shared<Button>(); }},
        {"ImageView", [] { return std::make_shared<ImageView>(); }},
        {"TextView", [] { return std::make_shared<TextView>(); }},
        {"ActivityIndicator", [] { return std::make_shared<ActivityIndicatorView>(); }},
        {"Switch", [] { return std::make_shared<Switch>(); }},
        {"Slider", [] { return std::make_shared<Slider>(); }},
        {"TableView", [] { return std::make_shared<TableView>(); }},
    };
    return map;
}

// Keys every view may have besides its class's properties.
bool isStructuralKey(const std::string& key) {
    // These keys are handled by build, so applyProperties skips them instead of treating them as
    // unknown properties.
    return key == "class" || key == "outlet" || key == "action" || key == "subviews";
}

// What an interface file must give for a value of `type`, for error messages.
std::string expected(const ViewProperty& p) {
    switch (p.type()) {
    case PropertyType::Bool:
        return "true or false";
    case PropertyType::Integer:
        return "a whole number";
    case PropertyType::Number:
        return "a number";
    case PropertyType::String:
        return "a string";
    // Empty names are left out of the list, matching parseValue, which never accepts an empty
    // name; for TextAlignment this gives one of "left", "center", "right".
    case PropertyType::Enum: {
        std::string names;
        for (std::string_view name : p.enumNames())
            if (!name.empty()) names += (names.empty() ? "\"" : ", \"") + std::string(name) + "\"";
        return "one of " + names;
    }
    case PropertyType::Color:
        return "[r, g, b] or [r, g, b, a]";
    case PropertyType::Rect:
        return "[x, y, w, h]";
    case PropertyType::Size:
        return "[w, h]";
    case PropertyType::Coordinates:
        return "a list of numbers";
    // A Data property has no JSON form, so it falls through to the message below.
    case PropertyType::Data:
        break;
    }
    return "something an interface file cannot give";
}

// Accepts only an array of between least and most numbers; for a Color, [1, 0, 0] and [1, 0, 0,
// 0.5] pass, while [1, 0] or [1, "0", 0] give nullopt.
std::optional<std::vector<double>> numbers(const json& j, std::size_t least, std::size_t most) {
    if (!j.is_array() || j.size() < least || j.size() > most) return std::nullopt;
    std::vector<double> out;
    for (const json& n : j) {
        if (!n.is_number()) return std::nullopt;
        out.push_back(n.get<double>());
    }
    return out;
}

// The value `j` gives for property `p`, or nothing when it is not of the property's type.
std::optional<PropertyValue> parseValue(const ViewProperty& p, const json& j) {
    switch (p.type()) {
    case PropertyType::Bool:
        if (j.is_boolean()) return j.get<bool>();
        break;
    case PropertyType::Integer:
        // Only whole JSON numbers are taken, and only when they fit an int: 3000000000 is rejected
        // rather than wrapped.
        if (j.is_number_integer()) {
            auto n = j.get<std::int64_t>();
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return n;
        }
        break;
    case PropertyType::Number:
        // Integers are accepted too and read as double.
        if (j.is_number()) return j.get<double>();
        break;
    case PropertyType::String:
        if (j.is_string()) return j.get<std::string>();
        break;
    case PropertyType::Enum:
        if (j.is_string()) {
            auto names = p.enumNames();
            auto name = j.get<std::string>();
            if (!name.empty() && std::find(names.begin(), names.end(), name) != names.end())
                return name;
        }
        break;
    case PropertyType::Color:
        if (auto c = numbers(j, 3, 4)) {
            auto f = [&](std::size_t i) { return static_cast<float>((*c)[i]); };
            // With three numbers the alpha is 1, so [1, 0, 0] is opaque red.
            return Color::rgb(f(0), f(1), f(2), c->size() > 3 ? f(3) : 1.0f);
        }
        break;
    case PropertyType::Rect:
        if (auto r = numbers(j, 4, 4)) {
            auto f = [&](std::size_t i) { return static_cast<float>((*r)[i]); };
            return Rect(f(0), f(1), f(2), f(3));
        }
        break;
    case PropertyType::Size:
        if (auto s = numbers(j, 2, 2))
            return Size{static_cast<float>((*s)[0]), static_cast<float>((*s)[1])};
        break;
    case PropertyType::Coordinates:
        // Any length is allowed, including an empty list.
        if (auto c = numbers(j, 0, SIZE_MAX)) return *c;
        break;
    case PropertyType::Data:
        break;
    }
    return std::nullopt;
}

// Sets the view's properties from its description, in the order its class declares them (a
// slider's range before its value). Any other key is an error.
void applyProperties(View& view, const json& j, const std::string& where) {
    // The first pass checks every key before any property is set, so a misspelt or read-only key
    // fails the load with nothing partly applied.
    const ViewClass& viewClass = view.viewClass();
    for (const auto& [key, value] : j.items()) {
        if (isStructuralKey(key)) continue;
        const ViewProperty* p = viewClass.property(key);
        if (!p) throw InterfaceLoadError(where + ": unknown property \"" + key + "\"");
        if (!p->isSettable())
            throw InterfaceLoadError(where + ": property \"" + key +
                                     "\" cannot be set in an interface file");
    }
    // The second pass sets properties in the class's declared order, not file order. For a slider
    // with maximumValue 10 and value 5, the maximum is set first, so the value is not clamped to
    // the previous maximum.
    viewClass.forEachProperty([&](const ViewProperty& p) {
        auto it = j.find(std::string(p.name()));
        if (it == j.end()) return;
        auto value = parseValue(p, *it);
        if (!value)
            throw InterfaceLoadError(where + ": property \"" + std::string(p.name()) +
                                     "\" must be " + expected(p));
        p.set(view, *value);
    });
}

// Walks the enclosing views from the innermost outward, and the first target that accepts the name
// wins. The control itself is never in the list, so it is not offered its own action.
bool bindToTarget(const std::string& name, Control& control, const std::vector<View*>& ancestors) {
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        if (auto* target = dynamic_cast<ActionTarget*>(*it);
            target && target->bindAction(name, control))
            return true;
    return false;
}

// The root view's path is empty.
std::string placeName(const std::string& path) {
    return path.empty() ? "the root" : path;
}

// Names a view for error messages: its class, outlet and place in the file ("/subviews/2").
std::string describe(const std::string& source, const std::string& className, const json& j,
                     const std::string& path) {
    // For example: main.json: Button "saveButton" at /subviews/2.
    std::string where = source + ": " + className;
    if (auto it = j.find("outlet"); it != j.end() && it->is_string())
        where += " \"" + it->get<std::string>() + "\"";
    return where + " at " + placeName(path);
}

// Callers check with contains first, so the key is always present here.
std::string stringField(const json& j, const char* key, const std::string& where) {
    const json& value = j[key];
    if (!value.is_string()) throw InterfaceLoadError(where + ": \"" + key + "\" must be a string");
    return value.get<std::string>();
}

// The path grows by /subviews/i at each level. The ancestors stack needs no cleanup when a throw
// ends the walk, because loadFromText's vector goes away with it.
std::shared_ptr<View> build(const json& j, ViewController& owner, const std::string& source,
                            const std::string& path, std::vector<View*>& ancestors) {
    if (!j.is_object()) throw InterfaceLoadError(source + ": every view must be an object");
    // A description without "class" makes a plain View.
    std::string className = "View";
    if (j.contains("class"))
        className = stringField(j, "class", source + ": the view at " + placeName(path));
    auto factory = factories().find(className);
    if (factory == factories().end())
        throw InterfaceLoadError(source + ": unknown view class \"" + className + "\"");
    // Computed after the class is known, so later messages can name it.
    const std::string where = describe(source, className, j, path);
    std::shared_ptr<View> view = factory->second();
    // Properties are set before the outlet is bound and before any subview is built.
    applyProperties(*view, j, where);
    if (j.contains("outlet")) {
        std::string name = stringField(j, "outlet", where);
        // The name is stored on the view even though binding may still fail just below.
        view->setOutletName(name);
        if (auto bound = owner.bindOutlet(name, view); !bound)
            throw InterfaceLoadError(source + ": cannot bind outlet \"" + name +
                                     "\": " + bound.error().localizedDescription());
    }
    if (j.contains("action")) {
        std::string name = stringField(j, "action", where);
        auto* control = dynamic_cast<Control*>(view.get());
        // Fails when the view is not a Control, or when neither an enclosing target nor the owner
        // accepts the name.
        if (!control ||
            (!bindToTarget(name, *control, ancestors) && !owner.bindAction(name, *control)))
            throw InterfaceLoadError(source + ": cannot bind action \"" + name + "\"");
    }
    if (auto it = j.find("subviews"); it != j.end()) {
        if (!it->is_array())
            throw InterfaceLoadError(where + ": \"subviews\" must be a list of views");
        // Pushed only around the children, so siblings never see each other as targets.
        ancestors.push_back(view.get());
        for (std::size_t i = 0; i < it->size(); ++i)
            view->addSubview(
                build((*it)[i], owner, source, path + "/subviews/" + std::to_string(i), ancestors));
        ancestors.pop_back();
    }
    return view;
}
} // namespace

// Assigns through operator[], so a name already present, including a built-in one such as "Label",
// is replaced.
void InterfaceLoader::registerClass(const std::string& className, Factory factory) {
    factories()[className] = std::move(factory);
}

std::shared_ptr<View> InterfaceLoader::load(const std::string& name, ViewController& owner) {
    // Looks up name with type json, so "Main" finds Main.json.
    auto path = Bundle::main().pathForResource(name, "json");
    if (!path)
        throw InterfaceLoadError("interface file \"" + name + ".json\" is not in the bundle");
    auto text = FileManager::readFile(*path);
    if (!text) throw InterfaceLoadError(text.error().localizedDescription());
    // The source name in messages is the file name with .json added.
    return loadFromText(*text, owner, name + ".json");
}

std::shared_ptr<View> InterfaceLoader::loadFromText(const std::string& text, ViewController& owner,
                                                    const std::string& sourceName) {
    json root;
    try {
        // Parse failures are rethrown as InterfaceLoadError carrying the parser's message, so
        // callers catch a single error type.
        root = json::parse(text);
    } catch (const json::exception& e) {
        throw InterfaceLoadError(sourceName + ": not valid JSON: " + e.what());
    }
    // The root has no enclosing views and an empty path.
    std::vector<View*> ancestors;
    return build(root, owner, sourceName, "", ancestors);
}

} // namespace quillet
