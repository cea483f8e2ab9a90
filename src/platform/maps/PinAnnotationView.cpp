/*
 * Describes a pin view's properties for interface files and implements its setters. Coordinate,
 * title and subtitle are read through the bound annotation and yield nothing when no annotation is
 * bound; pinColor, animatesDrop, canShowCallout and selected are read and written on the view
 * itself. Setters for annotation, colour, callout and selection call changed() only when the value
 * differs, while the accessory setters always do.
 */
#include "platform/maps/PinAnnotationView.h"

#include "platform/ui/ImageView.h"

#include <optional>
#include <vector>

namespace quillet {

namespace {
// The annotation's side of the pin; nothing for a pin without one.
template <class F> auto fromAnnotation(F read) {
    // Wraps a reader of the annotation so the property yields nullopt for a pin without an
    // annotation instead of dereferencing null.
    return [read](const PinAnnotationView& pin) {
        MapAnnotation* a = pin.annotation();
        return a ? std::optional(read(*a)) : std::nullopt;
    };
}
} // namespace

const ViewClass PinAnnotationView::kViewClass{
    "PinAnnotationView",
    &View::kViewClass,
    {
        readOnlyProperty<PinAnnotationView>("coordinate",
                                            fromAnnotation([](const MapAnnotation& a) {
                                                Coordinate c = a.coordinate();
                                                return std::vector{c.latitude, c.longitude};
                                            })),
        readOnlyProperty<PinAnnotationView>(
            "title", fromAnnotation([](const MapAnnotation& a) { return a.title(); })),
        readOnlyProperty<PinAnnotationView>(
            "subtitle", fromAnnotation([](const MapAnnotation& a) { return a.subtitle(); })),
        property<PinAnnotationView>("pinColor", &PinAnnotationView::pinColor,
                                    &PinAnnotationView::setPinColor),
        property<PinAnnotationView>("animatesDrop", &PinAnnotationView::animatesDrop,
                                    &PinAnnotationView::setAnimatesDrop),
        property<PinAnnotationView>("canShowCallout", &PinAnnotationView::canShowCallout,
                                    &PinAnnotationView::setCanShowCallout),
        property<PinAnnotationView>("selected", &PinAnnotationView::isSelected,
                                    &PinAnnotationView::setSelected),
        // The picture at the callout's left, when that accessory is an image view.
        readOnlyProperty<PinAnnotationView>("calloutImage",
                                            [](const PinAnnotationView& pin) {
                                                auto* image = dynamic_cast<ImageView*>(
                                                    pin.leftCalloutAccessoryView());
                                                // Any other accessory, or none, gives an empty
                                                // string rather than nothing.
                                                return image ? image->image() : std::string();
                                            }),
    }};

PinAnnotationView::PinAnnotationView(std::shared_ptr<MapAnnotation> annotation,
                                     std::string reuseIdentifier)
    : View(Rect(0, 0, 32, 39)), annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {}

void PinAnnotationView::setAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    // Compares pointers, so rebinding the same annotation object triggers no change.
    if (annotation_ == annotation) return;
    annotation_ = std::move(annotation);
    changed();
}
void PinAnnotationView::setPinColor(PinColor color) {
    if (pinColor_ == color) return;
    pinColor_ = color;
    changed();
}
void PinAnnotationView::setCanShowCallout(bool on) {
    if (canShowCallout_ == on) return;
    canShowCallout_ = on;
    changed();
}
void PinAnnotationView::setLeftCalloutAccessoryView(std::shared_ptr<View> view) {
    // No equality check here: setting an accessory always reports a change, even the same view
    // again.
    left_ = std::move(view);
    changed();
}
void PinAnnotationView::setRightCalloutAccessoryView(std::shared_ptr<View> view) {
    right_ = std::move(view);
    changed();
}
void PinAnnotationView::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    changed();
}

} // namespace quillet
