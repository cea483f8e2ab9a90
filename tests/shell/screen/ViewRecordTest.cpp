/*
 * Checks that the schema the snapshot writer publishes and the per-view records it writes agree.
 * The schema lists view classes with their own properties and types, plus a table of drawing
 * operations with argument counts; a record is one view's properties as JSON. The main test walks
 * a set of views, looks up each record's class and superclasses in the schema, and requires every
 * written key to be declared and every omitted property to equal the default the page supplies for
 * its type, so that a record stays readable by the page.
 */
#include "platform/maps/MapView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "shell/screen/JsonWriter.h"
#include "shell/screen/SnapshotWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <variant>

using namespace quillet;
using nlohmann::json;

namespace {

// Parses the static schema output; no view instance is needed.
json schema() {
    std::string out;
    SnapshotWriter::writeSchema(out);
    return json::parse(out);
}

// writeViewProperties writes members only, so the helper wraps them in an object to get parseable
// JSON.
json record(View& view) {
    std::string out;
    JsonWriter writer(out);
    writer.beginObject();
    SnapshotWriter::writeViewProperties(writer, view);
    writer.endObject();
    return json::parse(out);
}

TEST(ScreenSchema, ListsEveryViewClassWithItsPropertiesAndTheDrawingOperations) {
    json s = schema();
    // The schema's classes follow ViewClass::all() index for index, so the i-th written class is
    // compared with the i-th registered one.
    ASSERT_EQ(s["classes"].size(), ViewClass::all().size());
    for (std::size_t i = 0; i < ViewClass::all().size(); ++i) {
        const ViewClass& c = *ViewClass::all()[i];
        const json& written = s["classes"][i];
        EXPECT_EQ(written["name"], c.name());
        EXPECT_EQ(written["superclass"],
                  c.superclass() ? json(c.superclass()->name()) : json(nullptr));
        // Only properties a class declares itself are listed; inherited ones sit under its
        // superclasses, which is why declared() walks the chain.
        ASSERT_EQ(written["properties"].size(), c.ownProperties().size()) << c.name();
        for (std::size_t p = 0; p < c.ownProperties().size(); ++p) {
            EXPECT_EQ(written["properties"][p]["name"], c.ownProperties()[p].name());
            EXPECT_EQ(written["properties"][p]["type"],
                      propertyTypeName(c.ownProperties()[p].type()));
        }
    }
    // Enum properties also carry their allowed values, checked here through Label's textAlignment.
    for (const json& c : s["classes"]) {
        if (c["name"] != "Label") continue;
        for (const json& p : c["properties"]) {
            if (p["name"] == "textAlignment") {
                EXPECT_EQ(p["values"], json({"left", "center", "right"}));
            }
        }
    }

    // The drawing table has one entry per DrawOp kind, indexed by the kind's number, each with a
    // name and the count of numbers that follow it in a draw list.
    ASSERT_EQ(s["drawing"].size(), DrawOp::kKindCount);
    EXPECT_EQ(s["drawing"][0], json({{"name", "SaveState"}, {"arguments", 0}}));
    EXPECT_EQ(s["drawing"][static_cast<int>(DrawOp::Kind::SetStrokeColor)],
              json({{"name", "SetStrokeColor"}, {"arguments", 4}}));
    EXPECT_EQ(s["drawing"][DrawOp::kKindCount - 1], json({{"name", "FillRect"}, {"arguments", 4}}));
}

// The properties the schema gives the class of `view` and all its superclasses.
std::map<std::string, std::string> declared(const json& s, const std::string& className) {
    std::map<std::string, std::string> types;
    // Follows superclass names until a class has a null superclass or the name is not in the
    // schema; an unknown class yields an empty map.
    for (std::string name = className; !name.empty();) {
        std::string next;
        for (const json& c : s["classes"]) {
            if (c["name"] != name) continue;
            for (const json& p : c["properties"])
                types[p["name"]] = p["type"];
            if (!c["superclass"].is_null()) next = c["superclass"];
        }
        name = next;
    }
    return types;
}

// What the page (web/schema.js) fills in for a property a record leaves out, by type; it has
// nothing for rectangles and sizes.
const std::map<PropertyType, PropertyValue> kFilledIn = {
    {PropertyType::Bool, false},
    {PropertyType::Integer, std::int64_t{0}},
    {PropertyType::Number, 0.0},
    {PropertyType::String, std::string()},
    {PropertyType::Enum, std::string()},
    {PropertyType::Data, Bytes()},
    {PropertyType::Color, PropertyValue()},
    {PropertyType::Coordinates, PropertyValue()},
};

class Place : public MapAnnotation {
public:
    // A fixed coordinate and title, and no subtitle, give the pin record known values to check.
    Coordinate coordinate() const override { return {51.5, -0.125}; }
    std::string title() const override { return "Here"; }
};

// A view that records one line and one filled square.
class Sketch : public View {
public:
    using View::View;
    // The test reads this view's "draw" list, so it must report drawn content.
    bool drawsContent() const override { return true; }
    // In the record's draw list these calls come out as kind 2 then width 2, kind 7 then 1,2, and
    // kind 10 then 0,0,4,4.
    void drawRect(GraphicsContext& g, Rect) override {
        g.setLineWidth(2);
        g.moveToPoint(1, 2);
        g.fillRect(0, 0, 4, 4);
    }
};

TEST(ViewRecord, CarriesWhatItsClassDeclaresLeavingOutOnlyWhatThePageFillsIn) {
    const json s = schema();
    auto label = std::make_shared<Label>(Rect(0, 0, 100, 20));
    // Non-default values on this label must appear in its record, while the empty label below
    // keeps every default.
    label->setTextAlignment(TextAlignment::Center);
    label->setShadowColor(Color::white(0));
    auto empty = std::make_shared<Label>();
    auto button = std::make_shared<Button>();
    button->setTitle("Start");
    // The selected state has its own title, and setSelected makes it the current one, so the
    // record must show "Stop".
    button->setTitle("Stop", ControlState::Selected);
    button->setSelected(true);
    auto slider = std::make_shared<Slider>();
    auto text = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    text->setText("one\ntwo");
    auto image = std::make_shared<ImageView>();
    auto map = std::make_shared<MapView>(Rect(0, 0, 320, 300));
    map->setMapType(MapType::Hybrid);
    map->addAnnotation(std::make_shared<Place>());
    // The pin is the view the map made for its single annotation.
    auto* pin = map->viewForAnnotation(map->annotations()[0].get());
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
    auto sketch = std::make_shared<Sketch>(Rect(0, 0, 10, 10));

    // Keys any record may write besides its class's declared properties.
    const std::set<std::string> structural = {"id", "class", "outlet", "layer", "draw"};
    for (View* view : std::initializer_list<View*>{label.get(), empty.get(), button.get(),
                                                   slider.get(), text.get(), image.get(), map.get(),
                                                   pin, cell.get(), sketch.get()}) {
        json r = record(*view);
        auto types = declared(s, r["class"]);
        ASSERT_FALSE(types.empty()) << r["class"];
        for (const auto& [key, value] : r.items())
            EXPECT_TRUE(structural.count(key) || types.count(key))
                << r["class"] << " writes \"" << key << "\", which the schema does not list";
        // A property is left out only where the page fills in the value it has.
        view->viewClass().forEachProperty([&](const ViewProperty& p) {
            // Written properties need no check here; only omitted ones must match a default.
            if (r.contains(std::string(p.name()))) return;
            auto fill = kFilledIn.find(p.type());
            // A property type with no fill, such as a rectangle or size, must always be written.
            ASSERT_NE(fill, kFilledIn.end()) << r["class"] << " leaves out " << p.name();
            PropertyValue value = p.get(*view);
            // The Coordinates fill is none, but a property may read back as an empty list, which
            // the page treats the same way.
            if (auto* list = std::get_if<std::vector<double>>(&value); list && list->empty())
                value = PropertyValue(); // an empty list of coordinates reads as none
            EXPECT_EQ(value, fill->second) << r["class"] << " leaves out " << p.name();
        });
    }

    json l = record(*label);
    EXPECT_EQ(l["textAlignment"], "center");
    // Color::white(0) is written as 0,0,0,1; it is a set colour, not none, so it stays in the
    // record.
    EXPECT_EQ(l["shadowColor"], json({0, 0, 0, 1}));
    EXPECT_EQ(l["frame"], json({0, 0, 100, 20}));
    EXPECT_FALSE(l.contains("text"));            // empty
    EXPECT_FALSE(l.contains("backgroundColor")); // none
    EXPECT_FALSE(l.contains("transition"));      // none
    EXPECT_EQ(record(*button)["title"], "Stop"); // the current state's
    // The record carries the height the view computes for its two lines of text.
    EXPECT_EQ(record(*text)["contentHeight"], text->contentHeight());
    json m = record(*map);
    EXPECT_EQ(m["mapType"], "hybrid");
    // The region is written as four numbers.
    EXPECT_EQ(m["region"].size(), 4u);
    json p = record(*pin);
    EXPECT_EQ(p["coordinate"], json({51.5, -0.125}));
    EXPECT_EQ(p["title"], "Here");
    EXPECT_FALSE(p.contains("subtitle"));
    EXPECT_EQ(p["pinColor"], "red");
    // Each drawing operation is followed by as many numbers as the schema's table says.
    EXPECT_EQ(record(*sketch)["draw"], json({2, 2, 7, 1, 2, 10, 0, 0, 4, 4}));
}

} // namespace
