/*
 * Keeps a map's region, its annotations with their pin views and its user-location state, and
 * publishes them as view properties for interface files. annotations_ and pinViews_ are parallel:
 * adding appends one entry to each and removing erases index i from both, so the i-th pin always
 * belongs to the i-th annotation. Pins come from the delegate when it supplies one, otherwise as a
 * plain pin with an empty reuse identifier. Removed pins wait in reusable_ until
 * dequeueReusableAnnotationViewWithIdentifier hands one back. The setters here return early when
 * nothing differs, so changed() fires only on a real change.
 */
#include "platform/maps/MapView.h"

#include "platform/location/LocationService.h"
#include "platform/ui/InterfaceLoader.h"

#include <algorithm>

namespace quillet {

const ViewClass MapView::kViewClass{
    "MapView",
    &View::kViewClass,
    {
        property<MapView>("mapType", &MapView::mapType, &MapView::setMapType),
        property<MapView>("zoomEnabled", &MapView::isZoomEnabled, &MapView::setZoomEnabled),
        property<MapView>("scrollEnabled", &MapView::isScrollEnabled, &MapView::setScrollEnabled),
        property<MapView>("showsUserLocation", &MapView::showsUserLocation,
                          &MapView::setShowsUserLocation),
        // Centre and span: latitude, longitude, latitude delta, longitude delta.
        readOnlyProperty<MapView>("region",
                                  [](const MapView& map) {
                                      const CoordinateRegion& r = map.region();
                                      return std::vector{r.center.latitude, r.center.longitude,
                                                         r.span.latitudeDelta,
                                                         r.span.longitudeDelta};
                                  }),
        readOnlyProperty<MapView>("lastRegionChangeAnimated", &MapView::lastRegionChangeAnimated),
        readOnlyProperty<MapView>("userTrackingMode", &MapView::userTrackingMode),
        // The device's position as the map shows it: while it shows the user's location or
        // follows it.
        readOnlyProperty<MapView>("shownUserLocation",
                                  [](const MapView& map) -> std::optional<std::vector<double>> {
                                      // Null unless the position is known and allowed, and the map
                                      // either shows the location or tracks it.
                                      auto here = map.userLocation();
                                      if (!here ||
                                          (!map.showsUserLocation() &&
                                           map.userTrackingMode() == UserTrackingMode::None))
                                          return std::nullopt;
                                      return std::vector{here->latitude, here->longitude};
                                  }),
    }};

void MapView::setMapType(MapType type) {
    if (mapType_ == type) return;
    mapType_ = type;
    changed();
}

void MapView::setRegion(CoordinateRegion region, bool animated) {
    // Recorded even when the region is unchanged, so lastRegionChangeAnimated reflects the latest
    // request.
    regionAnimated_ = animated;
    if (region_ == region) return;
    region_ = region;
    changed();
}

std::shared_ptr<PinAnnotationView>
MapView::makeView(const std::shared_ptr<MapAnnotation>& annotation) {
    std::shared_ptr<PinAnnotationView> view;
    // The delegate may hand back a dequeued reusable view; setAnnotation then rebinds it to this
    // annotation.
    if (delegate_) view = delegate_->mapViewViewForAnnotation(*this, *annotation);
    if (!view) view = std::make_shared<PinAnnotationView>(annotation, "");
    view->setAnnotation(annotation);
    return view;
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    if (!annotation) return;
    // Compares shared pointers, so adding the same object twice is ignored and it keeps its first
    // position.
    if (std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end())
        return;
    annotations_.push_back(annotation);
    auto view = makeView(annotation);
    pinViews_.push_back(view);
    addSubview(view);
    changed();
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& a : annotations)
        addAnnotation(a);
}

void MapView::removeAnnotation(const MapAnnotation* annotation) {
    for (std::size_t i = 0; i < annotations_.size(); ++i) {
        if (annotations_[i].get() != annotation) continue;
        // Clearing the selection first keeps selected_ from pointing at an annotation the map no
        // longer holds.
        if (selected_ == annotation) selected_ = nullptr;
        auto view = pinViews_[i];
        view->removeFromSuperview();
        view->setSelected(false);
        // The view is parked for reuse; its reuse identifier decides which dequeue call can claim
        // it.
        reusable_.push_back(view);
        annotations_.erase(annotations_.begin() + static_cast<std::ptrdiff_t>(i));
        pinViews_.erase(pinViews_.begin() + static_cast<std::ptrdiff_t>(i));
        changed();
        return;
    }
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& a : annotations)
        removeAnnotation(a.get());
}

PinAnnotationView* MapView::viewForAnnotation(const MapAnnotation* annotation) {
    for (std::size_t i = 0; i < annotations_.size(); ++i)
        if (annotations_[i].get() == annotation) return pinViews_[i].get();
    return nullptr;
}

std::shared_ptr<PinAnnotationView>
MapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    // Takes the first parked view with a matching identifier and removes it from the pool, so each
    // view is handed out once.
    auto it = std::find_if(reusable_.begin(), reusable_.end(),
                           [&](const auto& v) { return v->reuseIdentifier() == identifier; });
    if (it == reusable_.end()) return nullptr;
    auto view = *it;
    reusable_.erase(it);
    return view;
}

void MapView::selectAnnotation(const MapAnnotation* annotation, bool) {
    PinAnnotationView* view = viewForAnnotation(annotation);
    if (!view) return;
    // Only one annotation is selected at a time; the previous one's pin is deselected first.
    if (selected_ && selected_ != annotation) deselectAnnotation(selected_, false);
    selected_ = annotation;
    view->setSelected(true);
    changed();
    if (delegate_) delegate_->mapViewDidSelectAnnotationView(*this, *view);
}

void MapView::deselectAnnotation(const MapAnnotation* annotation, bool) {
    // A pin is deselected even when the annotation is not the current selection; changed() fires
    // only when the selection itself clears.
    if (PinAnnotationView* view = viewForAnnotation(annotation)) view->setSelected(false);
    if (selected_ == annotation) {
        selected_ = nullptr;
        changed();
    }
}

void MapView::setShowsUserLocation(bool on) {
    if (showsUserLocation_ == on) return;
    showsUserLocation_ = on;
    changed();
}

std::optional<Coordinate> MapView::userLocation() const {
    auto& service = LocationService::shared();
    auto position = service.position();
    // A denied permission hides the position even when the service still has one.
    if (!position || service.isDenied()) return std::nullopt;
    return Coordinate{position->latitude, position->longitude};
}

void MapView::setUserTrackingMode(UserTrackingMode mode, bool animated) {
    if (trackingMode_ == mode) return;
    trackingMode_ = mode;
    if (mode != UserTrackingMode::None) {
        // Recentres on the device and keeps the current span; with no known position the region
        // stays put while the mode still changes.
        if (auto here = userLocation()) setRegion({*here, region_.span}, animated);
    }
    changed();
}

void registerMapViewClass() {
    // Each load gets a fresh MapView with its default region and no annotations.
    InterfaceLoader::registerClass("MapView", [] { return std::make_shared<MapView>(); });
}

} // namespace quillet
