#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

struct Coordinate {
    double latitude = 0, longitude = 0;
    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};
struct CoordinateSpan {
    double latitudeDelta = 0, longitudeDelta = 0;
    friend bool operator==(const CoordinateSpan&, const CoordinateSpan&) = default;
};
struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    friend bool operator==(const CoordinateRegion&, const CoordinateRegion&) = default;
};

// Something the map shows as a pin: it answers its position and its callout's two lines.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

enum class PinColor { Red, Green, Purple };

// The view of one annotation on the map: a pin with a colour, and a callout with the
// annotation's title and subtitle and optional accessory views at its sides.
class PinAnnotationView : public View {
public:
    PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    const char* className() const override { return "PinAnnotationView"; }

    MapAnnotation* annotation() const { return annotation_.get(); }
    void setAnnotation(std::shared_ptr<MapAnnotation> annotation);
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
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    PinColor pinColor_ = PinColor::Red;
    bool animatesDrop_ = false;
    bool canShowCallout_ = false;
    std::shared_ptr<View> left_, right_;
    bool selected_ = false;
};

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
enum class UserTrackingMode { None = 0, Follow = 1, FollowWithHeading = 2 };

// A map showing a region, pins for its annotations and the device's own position. The map
// keeps each annotation once, in the order it was first added, so positions in annotations()
// stay stable as more are added. Main thread only.
class MapView : public View {
public:
    using View::View;
    const char* className() const override { return "MapView"; }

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
