#pragma once

#include "app/DisplayMap.h"
#include "platform/foundation/Value.h"
#include "platform/maps/MapView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class AppDelegate;

// The map of saved readings: one purple pin per record of the history file, read again at every
// appearance (the screen never writes the file), stepping from pin to pin and the choice of
// standard, satellite or hybrid display. Main thread only.
class MapViewController : public ViewController, public MapViewDelegate {
public:
    static constexpr double kSpan = 0.01; // degrees, both ways, of every region the screen sets

    MapViewController();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void done();
    void next(View* sender);
    void previous(View* sender);
    void normal(View* sender);
    void geo(View* sender);
    void hybrid(View* sender);

    std::shared_ptr<PinAnnotationView> mapViewViewForAnnotation(MapView& map,
                                                                MapAnnotation& annotation) override;
    void mapViewDidSelectAnnotationView(MapView& map, PinAnnotationView& view) override;

    // The pin the stepping buttons last moved to (an index into the records and the map's
    // annotations); the number of records minus one after each appearance. One for the program.
    static std::int32_t currentId() { return currentId_; }

    const Array& accessDataArray() const { return accessDataArray_; }
    const std::string& date() const { return date_; }
    const std::string& mag() const { return mag_; }

    // Outlet.
    std::shared_ptr<MapView> mapView;

private:
    void moveToAnnotation(std::int32_t index);

    // Shared by every map screen of the program, as the stepping index is.
    static std::int32_t currentId_;
    static std::vector<std::shared_ptr<MapAnnotation>> annotationList_;

    AppDelegate* appDelegate_ = nullptr;
    Array accessDataArray_;
    std::string date_;
    std::string mag_;
};

} // namespace quillet
