#pragma once

#include "platform/foundation/Time.h"
#include "platform/foundation/Value.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillet {

class View;

// What a view property holds. Interface files and the screen write each the same way:
// Bool true or false; Integer a whole number; Number any number; String text; Enum one of the
// property's names; Color [r, g, b] or [r, g, b, a] from 0 to 1; Rect [x, y, w, h]; Size
// [w, h]; Coordinates degrees, with all their digits; Data bytes (base64 on the screen).
enum class PropertyType {
    Bool,
    Integer,
    Number,
    String,
    Enum,
    Color,
    Rect,
    Size,
    Coordinates,
    Data
};

// The name the screen's schema gives each type ("bool", "integer", ...).
const char* propertyTypeName(PropertyType type);

// A property's value: the alternative of its type (an Enum's value is its name), or nothing
// where the view has none (a view without a background colour, a pin without an annotation).
using PropertyValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, Color,
                                   Rect, Size, std::vector<double>, Bytes>;

// One property of a view class: its name, type, getter and setter. Properties without a
// setter are shown on the screen but cannot be given in an interface file (sizes the view
// works out, state the user changes). The name and type may be read from any thread; get and
// set, like the view they touch, on the main thread only.
class ViewProperty {
public:
    using Getter = std::function<PropertyValue(const View&)>;
    using Setter = std::function<void(View&, const PropertyValue&)>;

    ViewProperty(std::string_view name, PropertyType type,
                 std::span<const std::string_view> enumNames, Getter get, Setter set)
        : name_(name), type_(type), enumNames_(enumNames), get_(std::move(get)),
          set_(std::move(set)) {}

    std::string_view name() const { return name_; }
    PropertyType type() const { return type_; }
    // An Enum's names, in the order of its values.
    std::span<const std::string_view> enumNames() const { return enumNames_; }
    bool isSettable() const { return static_cast<bool>(set_); }

    // `view` must be of the class that declared the property (or a subclass).
    PropertyValue get(const View& view) const { return get_(view); }
    // `value` must hold the alternative of the property's type.
    void set(View& view, const PropertyValue& value) const { set_(view, value); }

private:
    std::string_view name_;
    PropertyType type_;
    std::span<const std::string_view> enumNames_;
    Getter get_;
    Setter set_;
};

// A view class as interface files and the screen know it: its name, its superclass and the
// properties it declares, which its subclasses inherit. Each view class declares one as its
// static member kViewClass and answers it from viewClass(); a subclass that declares none is
// shown as its superclass. Every class linked into the program is listed by all() from the
// start of main(); the list does not change afterwards, so any thread may read it.
class ViewClass {
public:
    ViewClass(const char* name, const ViewClass* superclass, std::vector<ViewProperty> properties);
    ViewClass(const ViewClass&) = delete;
    ViewClass& operator=(const ViewClass&) = delete;

    const char* name() const { return name_; }
    const ViewClass* superclass() const { return superclass_; }
    // The properties this class declares itself, in order.
    const std::vector<ViewProperty>& ownProperties() const { return properties_; }
    // The property of that name, declared here or by a superclass; null if there is none.
    const ViewProperty* property(std::string_view name) const;
    // Calls `visit` with every property, the superclasses' first, each in declaration order.
    template <class F> void forEachProperty(F&& visit) const {
        if (superclass_) superclass_->forEachProperty(visit);
        for (const ViewProperty& p : properties_)
            visit(p);
    }

    // Every declared class, in the order the program declared them.
    static const std::vector<const ViewClass*>& all();

private:
    const char* name_;
    const ViewClass* superclass_;
    std::vector<ViewProperty> properties_;
};

// How a C++ type is held in a PropertyValue. An enum takes part when it has a
// `propertyNames(E)` beside it that returns the names of its values in order.
template <class T> struct PropertyCodec;

template <> struct PropertyCodec<bool> {
    static constexpr PropertyType type = PropertyType::Bool;
    static PropertyValue encode(bool v) { return v; }
    static bool decode(const PropertyValue& v) { return std::get<bool>(v); }
};
template <std::integral T> struct PropertyCodec<T> {
    static constexpr PropertyType type = PropertyType::Integer;
    static PropertyValue encode(T v) { return static_cast<std::int64_t>(v); }
    static T decode(const PropertyValue& v) { return static_cast<T>(std::get<std::int64_t>(v)); }
};
template <std::floating_point T> struct PropertyCodec<T> {
    static constexpr PropertyType type = PropertyType::Number;
    static PropertyValue encode(T v) { return static_cast<double>(v); }
    static T decode(const PropertyValue& v) { return static_cast<T>(std::get<double>(v)); }
};
// A duration is a number of seconds.
template <> struct PropertyCodec<Duration> {
    static constexpr PropertyType type = PropertyType::Number;
    static PropertyValue encode(Duration v) { return v.count(); }
    static Duration decode(const PropertyValue& v) { return Duration(std::get<double>(v)); }
};
// Types held as themselves.
template <class T, PropertyType Type> struct PlainPropertyCodec {
    static constexpr PropertyType type = Type;
    static PropertyValue encode(const T& v) { return v; }
    static const T& decode(const PropertyValue& v) { return std::get<T>(v); }
};
template <>
struct PropertyCodec<std::string> : PlainPropertyCodec<std::string, PropertyType::String> {};
template <> struct PropertyCodec<Color> : PlainPropertyCodec<Color, PropertyType::Color> {};
template <> struct PropertyCodec<Rect> : PlainPropertyCodec<Rect, PropertyType::Rect> {};
template <> struct PropertyCodec<Size> : PlainPropertyCodec<Size, PropertyType::Size> {};
template <>
struct PropertyCodec<std::vector<double>>
    : PlainPropertyCodec<std::vector<double>, PropertyType::Coordinates> {};
template <> struct PropertyCodec<Bytes> : PlainPropertyCodec<Bytes, PropertyType::Data> {};

template <class E>
requires std::is_enum_v<E> && requires {
    propertyNames(E{});
}
struct PropertyCodec<E> {
    static constexpr PropertyType type = PropertyType::Enum;
    static constexpr auto names = propertyNames(E{});
    static PropertyValue encode(E v) { return std::string(names[static_cast<std::size_t>(v)]); }
    static E decode(const PropertyValue& v) {
        auto at = std::find(names.begin(), names.end(), std::get<std::string>(v));
        return static_cast<E>(at - names.begin());
    }
};

// An optional value is nothing when unset.
template <class T> struct PropertyCodec<std::optional<T>> {
    static constexpr PropertyType type = PropertyCodec<T>::type;
    static PropertyValue encode(const std::optional<T>& v) {
        return v ? PropertyCodec<T>::encode(*v) : PropertyValue();
    }
    static std::optional<T> decode(const PropertyValue& v) {
        if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
        return PropertyCodec<T>::decode(v);
    }
};

namespace detail {
template <class C, class Get, class Set>
ViewProperty declareProperty(std::string_view name, Get get, Set set) {
    using T = std::remove_cvref_t<std::invoke_result_t<Get, const C&>>;
    using Codec = PropertyCodec<T>;
    ViewProperty::Setter setter;
    if constexpr (!std::is_null_pointer_v<Set>) {
        setter = [set](View& view, const PropertyValue& value) {
            std::invoke(set, static_cast<C&>(view), Codec::decode(value));
        };
    }
    std::span<const std::string_view> names;
    if constexpr (Codec::type == PropertyType::Enum) names = Codec::names;
    return ViewProperty(
        name, Codec::type, names,
        [get](const View& view) {
            return Codec::encode(std::invoke(get, static_cast<const C&>(view)));
        },
        std::move(setter));
}
} // namespace detail

// Declares a property of view class C that interface files may set: `get` is called with a
// const C& (a member function or a lambda) and its result's type is the property's; `set` is
// called with a C& and a value of that type.
template <class C, class Get, class Set>
ViewProperty property(std::string_view name, Get get, Set set) {
    return detail::declareProperty<C>(name, get, set);
}

// Declares a property of view class C that only the screen shows.
template <class C, class Get> ViewProperty readOnlyProperty(std::string_view name, Get get) {
    return detail::declareProperty<C>(name, get, nullptr);
}

} // namespace quillet
