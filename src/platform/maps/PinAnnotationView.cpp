#include "platform/maps/PinAnnotationView.h"

namespace quillet {

PinAnnotationView::PinAnnotationView(std::shared_ptr<MapAnnotation> annotation,
                                     std::string reuseIdentifier)
    : View(Rect(0, 0, 32, 39)), annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {}

void PinAnnotationView::setAnnotation(std::shared_ptr<MapAnnotation> annotation) {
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
