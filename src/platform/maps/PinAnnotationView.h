/*
 * Declares the pin colours with their property names and the view that stands for one annotation
 * on a map. The view holds shared ownership of its annotation and of its two callout accessory
 * views, carries a reuse identifier fixed at construction, and exposes colour, drop animation,
 * callout and selection as plain state.
 */
#pragma once

#include "platform/maps/MapAnnotation.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace quillet {

enum class PinColor { Red, Green, Purple };
// Names in enum order, so the colour's underlying value indexes its name: Green, value 1, is
// "green".
constexpr std::array<std::string_view, 3> propertyNames(PinColor) {
    return {"red", "green", "purple"};
}

// The view of one annotation on the map: a pin with a colour, and a callout with the
// annotation's title and subtitle and optional accessory views at its sides.
class PinAnnotationView : public View {
public:
    PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }

    // Null when no annotation is bound; the view keeps the annotation alive while bound.
    MapAnnotation* annotation() const { return annotation_.get(); }
    void setAnnotation(std::shared_ptr<MapAnnotation> annotation);
    // Set only by the constructor; the map matches it when handing parked views back out.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    PinColor pinColor() const { return pinColor_; }
    void setPinColor(PinColor color);
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool on) { animatesDrop_ = on; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool on);
    View* leftCalloutAccessoryView() const { return left_.get(); }
    void setLeftCalloutAccessoryView(std::shared_ptr<View> view);
    View* rightCalloutAccessoryView() const { return right_.get(); }
    void setRightCalloutAccessoryView(std::shared_ptr<View> view);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    // Shared ownership: the annotation lives at least as long as a pin bound to it.
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    PinColor pinColor_ = PinColor::Red;
    bool animatesDrop_ = false;
    bool canShowCallout_ = false;
    // Owned by the pin; the getters hand out raw pointers that stay valid only while these are
    // held.
    std::shared_ptr<View> left_, right_;
    bool selected_ = false;
};

} // namespace quillet
