#pragma once

#include "platform/maps/Coordinate.h"
#include "platform/maps/MapAnnotation.h"
#include "platform/maps/PinAnnotationView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class MapView;

// Supplies pin views and hears of selections. Not owned by the map.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // Null lets the map make a plain red pin.
    virtual std::shared_ptr<PinAnnotationView> mapViewViewForAnnotation(MapView&, MapAnnotation&) {
        return nullptr;
    }
    virtual void mapViewDidSelectAnnotationView(MapView&, PinAnnotationView&) {}
};

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };
constexpr std::array<std::string_view, 3> propertyNames(MapType) {
    return {"standard", "satellite", "hybrid"};
}
enum class UserTrackingMode { None = 0, Follow = 1, FollowWithHeading = 2 };
constexpr std::array<std::string_view, 3> propertyNames(UserTrackingMode) {
    return {"none", "follow", "followWithHeading"};
}

// A map showing a region, pins for its annotations and the device's own position. The map
// keeps each annotation once, in the order it was first added, so positions in annotations()
// stay stable as more are added. Main thread only.
class MapView : public View {
public:
    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }

    MapType mapType() const { return mapType_; }
    void setMapType(MapType type);
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool on) { zoomEnabled_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }

    const CoordinateRegion& region() const { return region_; }
    void setRegion(CoordinateRegion region, bool animated);
    bool lastRegionChangeAnimated() const { return regionAnimated_; }

    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    void removeAnnotation(const MapAnnotation* annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    // The pin view shown for `annotation`, made through the delegate when first needed.
    PinAnnotationView* viewForAnnotation(const MapAnnotation* annotation);
    std::shared_ptr<PinAnnotationView>
    dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);

    // Selecting an annotation shows its callout and tells the delegate.
    void selectAnnotation(const MapAnnotation* annotation, bool animated);
    void deselectAnnotation(const MapAnnotation* annotation, bool animated);
    const MapAnnotation* selectedAnnotation() const { return selected_; }

    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool on);
    // The device's position, when the device knows it and may tell.
    std::optional<Coordinate> userLocation() const;
    UserTrackingMode userTrackingMode() const { return trackingMode_; }
    void setUserTrackingMode(UserTrackingMode mode, bool animated = false);

    MapViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }

private:
    std::shared_ptr<PinAnnotationView> makeView(const std::shared_ptr<MapAnnotation>& annotation);

    MapType mapType_ = MapType::Standard;
    bool zoomEnabled_ = true;
    bool scrollEnabled_ = true;
    CoordinateRegion region_{{51.4769, 0.0}, {0.05, 0.05}};
    bool regionAnimated_ = false;
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::vector<std::shared_ptr<PinAnnotationView>> pinViews_; // parallel to annotations_
    std::vector<std::shared_ptr<PinAnnotationView>> reusable_;
    const MapAnnotation* selected_ = nullptr;
    bool showsUserLocation_ = false;
    UserTrackingMode trackingMode_ = UserTrackingMode::None;
    MapViewDelegate* delegate_ = nullptr;
};

// Lets interface files name "MapView"; the app calls it once before loading its screens.
void registerMapViewClass();

} // namespace quillet
