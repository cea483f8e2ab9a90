/*
 * Shows the saved readings as pins. Each appearance rereads the history file at the path the app
 * delegate holds and builds one pin per record, titled with its date and subtitled with its
 * magnitude. The pins go into a list shared by every instance, and the stepping index is reset to
 * the last record. Disappearing removes those pins again. The next and previous buttons move the
 * region by index into the map's annotations.
 */
#include "app/MapViewController.h"

#include "app/AppDelegate.h"
#include "app/ReadingLog.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"

namespace quillet {

namespace {
constexpr const char* kAnnotationViewIdentifier = "AnnotationViewIdentifier";

// A record's number as a 32-bit float (0 when missing), widened to degrees.
double degrees(const Value& record, std::string_view key) {
    const Value* v = record.find(key);
    return v ? static_cast<double>(v->asFloat()) : 0.0;
}

std::string field(const char* prefix, const Value& record, std::string_view key) {
    std::string out = prefix;
    ReadingLog::appendField(out, record.find(key));
    return out;
}
} // namespace

// Stays −1 until a map screen appears and counts its records.
std::int32_t MapViewController::currentId_ = -1;
std::vector<std::shared_ptr<MapAnnotation>> MapViewController::annotationList_;

MapViewController::MapViewController() : ViewController("MapView") {
    outlet("mapView", mapView);
    action("done:", [this](View*) { done(); });
    action("next:", [this](View* s) { next(s); });
    action("previous:", [this](View* s) { previous(s); });
    action("normal:", [this](View* s) { normal(s); });
    action("geo:", [this](View* s) { geo(s); });
    action("hybrid:", [this](View* s) { hybrid(s); });
}

void MapViewController::viewDidLoad() {
    appDelegate_ = AppDelegate::shared();
    ViewController::viewDidLoad();
    mapView->setMapType(MapType::Standard);
    mapView->setZoomEnabled(true);
    mapView->setScrollEnabled(true);
    mapView->setDelegate(this);
}

void MapViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    accessDataArray_.clear();
    // Without an app delegate, or when the file is unreadable or holds no array, the list stays
    // empty and the map follows the user instead.
    if (appDelegate_) {
        auto file = PropertyList::readFile(appDelegate_->pathToUserCopyOfPlist);
        if (file && file->isArray()) accessDataArray_ = std::move(file->asArray());
    }
    auto count = static_cast<std::int32_t>(accessDataArray_.size());
    logLine("Size of array = %i", count);
    // Example: 5 records give currentId_ = 4, the last record, so next does nothing until previous
    // has been pressed.
    currentId_ = count - 1;

    annotationList_.clear();
    for (const Value& record : accessDataArray_) {
        Coordinate here{degrees(record, "Lat"), degrees(record, "Lon")};
        date_ = field("Date = ", record, "Date");
        mag_ = field("Magnitude = ", record, "Magnitude");
        // The region is set for every record, so it ends on the last record's pin.
        mapView->setRegion({here, {kSpan, kSpan}}, true);
        auto pin = std::make_shared<DisplayMap>();
        pin->setTitle(date_);
        pin->setSubtitle(mag_);
        pin->setCoordinate(here);
        annotationList_.push_back(pin);
        // The map keeps each annotation once, so handing it the new one is handing it the
        // whole list without asking it to look through the pins it already has.
        mapView->addAnnotation(pin);
    }
    if (accessDataArray_.empty()) mapView->setUserTrackingMode(UserTrackingMode::Follow);
}

void MapViewController::viewDidDisappear(bool animated) {
    // Removes the pins added at appearance, so the map holds only the pins made at the next
    // appearance.
    mapView->removeAnnotations(annotationList_);
    accessDataArray_.clear();
    ViewController::viewDidDisappear(animated);
}

void MapViewController::done() {
    dismissModalViewController(Animated::Yes);
}

void MapViewController::next(View*) {
    // Compared as unsigned numbers: with no records, -1 is not below the count minus one.
    auto last = static_cast<std::uint64_t>(accessDataArray_.size()) - 1;
    // Example: 3 records give last = 2, so an index of 2 or more stops here, while an index of 1
    // steps to 2.
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(currentId_)) >= last) return;
    ++currentId_;
    logLine("Next was pressed and the id = %i", currentId_);
    moveToAnnotation(currentId_);
}

void MapViewController::previous(View*) {
    // Index 0 is the history's leading entry.
    if (currentId_ < 2) return;
    --currentId_;
    logLine("previous was pressed and the id = %i", currentId_);
    moveToAnnotation(currentId_);
}

void MapViewController::moveToAnnotation(std::int32_t index) {
    const auto& annotations = mapView->annotations();
    // Indices outside the map's annotation list are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= annotations.size()) return;
    mapView->setRegion({annotations[index]->coordinate(), {kSpan, kSpan}}, true);
}

void MapViewController::normal(View*) {
    logLine("Standard");
    mapView->setMapType(MapType::Standard);
}

void MapViewController::geo(View*) {
    logLine("Satellite");
    mapView->setMapType(MapType::Satellite);
}

void MapViewController::hybrid(View*) {
    logLine("hybrid");
    mapView->setMapType(MapType::Hybrid);
}

std::shared_ptr<PinAnnotationView> MapViewController::mapViewViewForAnnotation(MapView& map,
                                                                               MapAnnotation&) {
    // A reused pin view is set up below exactly as a new one is, including a newly made icon view
    // each time.
    auto view = map.dequeueReusableAnnotationViewWithIdentifier(kAnnotationViewIdentifier);
    if (!view) view = std::make_shared<PinAnnotationView>(nullptr, kAnnotationViewIdentifier);
    auto icon = std::make_shared<ImageView>(Rect(-20, -20, 35, 35));
    icon->setImage("Icon.png");
    view->setLeftCalloutAccessoryView(icon);
    view->setCanShowCallout(true);
    view->setPinColor(PinColor::Purple);
    view->setAnimatesDrop(true);
    return view;
}

void MapViewController::mapViewDidSelectAnnotationView(MapView&, PinAnnotationView& view) {
    // A view with no annotation logs nothing.
    if (MapAnnotation* annotation = view.annotation()) {
        Coordinate c = annotation->coordinate();
        logLine("Latitude: %f", c.latitude);
        logLine("Longitude: %f", c.longitude);
    }
}

} // namespace quillet
