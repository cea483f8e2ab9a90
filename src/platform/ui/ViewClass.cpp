/*
 * Keeps a process-wide list of every ViewClass in the order they are constructed, and looks up
 * properties by name through a class's superclass chain. The constructor adds each class to the
 * list, and all() returns that same list. propertyTypeName gives each PropertyType its schema
 * name.
 */
#include "platform/ui/ViewClass.h"

namespace quillet {

namespace {
// Filled while the program's static objects are made, before main(); read only afterwards.
std::vector<const ViewClass*>& declaredClasses() {
    // A function-local static is built on first use, so it exists even when a ViewClass in another
    // source file is constructed before it.
    static std::vector<const ViewClass*> classes;
    return classes;
}
} // namespace

const char* propertyTypeName(PropertyType type) {
    switch (type) {
    case PropertyType::Bool:
        return "bool";
    case PropertyType::Integer:
        return "integer";
    case PropertyType::Number:
        return "number";
    case PropertyType::String:
        return "string";
    case PropertyType::Enum:
        return "enum";
    case PropertyType::Color:
        return "color";
    case PropertyType::Rect:
        return "rect";
    case PropertyType::Size:
        return "size";
    case PropertyType::Coordinates:
        return "coordinates";
    case PropertyType::Data:
        return "data";
    }
    return "";
}

ViewClass::ViewClass(const char* name, const ViewClass* superclass,
                     std::vector<ViewProperty> properties)
    : name_(name), superclass_(superclass), properties_(std::move(properties)) {
    // Registration order is construction order, which is the order all() reports.
    declaredClasses().push_back(this);
}

const ViewProperty* ViewClass::property(std::string_view name) const {
    // Looks in this class first, then in each superclass in turn, so a subclass property with the
    // same name as a superclass property hides it.
    for (const ViewClass* c = this; c; c = c->superclass_)
        for (const ViewProperty& p : c->properties_)
            if (p.name() == name) return &p;
    return nullptr;
}

const std::vector<const ViewClass*>& ViewClass::all() {
    return declaredClasses();
}

} // namespace quillet
