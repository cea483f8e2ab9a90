/*
 * Checks how InterfaceLoader turns JSON interface text into views, and how ViewClass describes
 * each view's settable properties. Every load goes through an Owner whose constructor registers
 * eight outlets, so a file can bind the views it names to the owner's pointers. The first test
 * feeds broken files and compares the whole error text, which names the file, the class, any
 * outlet and the view's JSON path. The second loads one file full of properties and reads each one
 * back through the view's getters. The last two walk the class registry and read or write values
 * through ViewProperty objects.
 */
#include "platform/maps/MapView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace quillet;

namespace {

// Binds the outlets the files below name, so that a load fails only on what a case gets wrong.
class Owner : public ViewController {
public:
    // Each outlet call ties a name a file may give under "outlet" to one of the pointers below.
    // After a load, the second test dereferences these pointers directly, so it relies on each
    // named view being stored here.
    Owner() {
        outlet("title", title);
        outlet("go", go);
        outlet("level", level);
        outlet("toggle", toggle);
        outlet("log", log);
        outlet("icon", icon);
        outlet("rows", rows);
        outlet("map", map);
    }
    std::shared_ptr<Label> title;
    std::shared_ptr<Button> go;
    std::shared_ptr<Slider> level;
    std::shared_ptr<Switch> toggle;
    std::shared_ptr<TextView> log;
    std::shared_ptr<ImageView> icon;
    std::shared_ptr<TableView> rows;
    std::shared_ptr<MapView> map;
};

// A fresh Owner is used per call. The result is the InterfaceLoadError text, or an empty string
// when the load succeeds, so a case that wrongly passes shows up as a mismatch against its
// expected message.
std::string loadError(const std::string& json) {
    Owner owner;
    try {
        InterfaceLoader::loadFromText(json, owner, "test.json");
    } catch (const InterfaceLoadError& e) {
        return e.what();
    }
    return "";
}

TEST(InterfaceFile, AKeyNoPropertyTakesFailsNamingTheFileTheViewAndTheKey) {
    // Registering the MapView class first lets the loader know "MapView", so the mapType case can
    // reach its value check.
    registerMapViewClass();
    // Each expected error gives the class, the outlet in quotes when there is one, and where the
    // view sits. That place is either "the root" or a path such as /subviews/1, whose indices
    // count every entry, including an empty {}, which loads as a View. When "class" itself is
    // unusable, the message says "the view at" instead.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        // Misspelt keys.
        {R"({"subviews": [{"class": "Label", "outlet": "title", "fontsize": 50}]})",
         R"(test.json: Label "title" at /subviews/0: unknown property "fontsize")"},
        {R"({"hiden": true})", R"(test.json: View at the root: unknown property "hiden")"},
        {R"({"subviews": [{}, {"class": "Slider", "minValue": 1}]})",
         R"(test.json: Slider at /subviews/1: unknown property "minValue")"},
        {R"({"subviews": [{"subviews": [{"class": "Switch", "On": true}]}]})",
         R"(test.json: Switch at /subviews/0/subviews/0: unknown property "On")"},
        {R"({"class": "Button", "accesibilityLabel": "Go"})",
         R"(test.json: Button at the root: unknown property "accesibilityLabel")"},
        // Another class's property.
        {R"({"class": "Button", "outlet": "go", "text": "Go"})",
         R"(test.json: Button "go" at the root: unknown property "text")"},
        {R"({"class": "Label", "titleColor": [1, 0, 0]})",
         R"(test.json: Label at the root: unknown property "titleColor")"},
        {R"({"class": "View", "enabled": false})",
         R"(test.json: View at the root: unknown property "enabled")"},
        // A property the view works out or the user changes.
        {R"({"class": "TextView", "contentHeight": 100})",
         R"(test.json: TextView at the root: property "contentHeight" cannot be set in an interface file)"},
        {R"({"class": "ImageView", "imageData": ""})",
         R"(test.json: ImageView at the root: property "imageData" cannot be set in an interface file)"},
        // A value of the wrong type.
        {R"({"class": "Label", "fontSize": "big"})",
         R"(test.json: Label at the root: property "fontSize" must be a number)"},
        {R"({"class": "Label", "textAlignment": "middle"})",
         R"(test.json: Label at the root: property "textAlignment" must be one of "left", "center", "right")"},
        {R"({"class": "MapView", "mapType": 1})",
         R"(test.json: MapView at the root: property "mapType" must be one of "standard", "satellite", "hybrid")"},
        {R"({"hidden": 1})",
         R"(test.json: View at the root: property "hidden" must be true or false)"},
        {R"({"tag": 1.5})",
         R"(test.json: View at the root: property "tag" must be a whole number)"},
        {R"({"tag": 4294967296})",
         R"(test.json: View at the root: property "tag" must be a whole number)"},
        {R"({"frame": [0, 0, 10]})",
         R"(test.json: View at the root: property "frame" must be [x, y, w, h])"},
        {R"({"backgroundColor": "red"})",
         R"(test.json: View at the root: property "backgroundColor" must be [r, g, b] or [r, g, b, a])"},
        {R"({"class": "Label", "shadowOffset": [0, "1"]})",
         R"(test.json: Label at the root: property "shadowOffset" must be [w, h])"},
        // Structure.
        {R"({"subviews": {"class": "Label"}})",
         R"(test.json: View at the root: "subviews" must be a list of views)"},
        {R"({"class": "Label", "outlet": 3})",
         R"(test.json: Label at the root: "outlet" must be a string)"},
        {R"({"subviews": [{"class": ["Label"]}]})",
         R"(test.json: the view at /subviews/0: "class" must be a string)"},
    };
    // 4294967296 is 2^32, a whole number, yet it is refused with the same message as 1.5, so
    // out-of-range tags share the whole-number error. Streaming the json names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(loadError(c.json), c.error) << c.json;
}

TEST(InterfaceFile, EveryPropertyItGivesReachesTheView) {
    Owner owner;
    // The root and each subview set many properties at once, and the owner lets the assertions
    // reach each subview by its outlet rather than by index.
    auto root = InterfaceLoader::loadFromText(R"({
        "frame": [0, 20, 320, 460], "backgroundPattern": "stripes.png", "autoresizing": 18,
        "subviews": [
          {"class": "Label", "outlet": "title", "text": "Field", "textColor": [1, 0.5, 0],
           "fontSize": 13, "textAlignment": "right", "shadowColor": [0, 0, 0, 0.5],
           "shadowOffset": [0, 1], "tag": 7, "alpha": 0.5, "hidden": true, "cornerRadius": 4,
           "userInteraction": false, "accessibilityLabel": "Title", "accessibilityHint": "Hint",
           "backgroundColor": [0.1, 0.2, 0.3]},
          {"class": "Button", "outlet": "go", "title": "Go", "image": "go.png",
           "backgroundImage": "bg.png", "titleColor": [0, 0, 1], "selectedTitle": "Stop",
           "selectedImage": "stop.png", "enabled": false},
          {"class": "Slider", "outlet": "level", "minimumValue": 1, "maximumValue": 30,
           "value": 12, "continuous": false},
          {"class": "Switch", "outlet": "toggle", "on": true, "selected": true},
          {"class": "TextView", "outlet": "log", "text": "a\nb", "fontSize": 11,
           "textColor": [0.2, 0.2, 0.2]},
          {"class": "ImageView", "outlet": "icon", "image": "icon.png"},
          {"class": "TableView", "outlet": "rows", "rowHeight": 60}
        ]})",
                                              owner, "test.json");
    EXPECT_EQ(root->frame(), Rect(0, 20, 320, 460));
    EXPECT_EQ(root->backgroundPatternImage(), "stripes.png");
    // The raw integer 18 is read as a bit mask and must equal the OR of exactly these two flags.
    EXPECT_EQ(root->autoresizingMask(), AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    // The Label also takes View-level keys such as tag, alpha, hidden and backgroundColor, so
    // inherited properties are accepted on a subclass.
    const Label& title = *owner.title;
    EXPECT_EQ(title.text(), "Field");
    // A three-element list gives an opaque colour matching the three-argument Color::rgb, while
    // the four-element shadowColor carries alpha 0.5.
    EXPECT_EQ(title.textColor(), Color::rgb(1, 0.5f, 0));
    EXPECT_EQ(title.fontSize(), 13);
    EXPECT_EQ(title.textAlignment(), TextAlignment::Right);
    EXPECT_EQ(title.shadowColor(), Color::rgb(0, 0, 0, 0.5f));
    EXPECT_EQ(title.shadowOffset(), (Size{0, 1}));
    EXPECT_EQ(title.tag(), 7);
    EXPECT_EQ(title.alpha(), 0.5f);
    EXPECT_TRUE(title.isHidden());
    EXPECT_EQ(title.cornerRadius(), 4);
    EXPECT_FALSE(title.isUserInteractionEnabled());
    EXPECT_EQ(title.accessibilityLabel(), "Title");
    EXPECT_EQ(title.accessibilityHint(), "Hint");
    EXPECT_EQ(title.backgroundColor(), Color::rgb(0.1f, 0.2f, 0.3f));

    const Button& go = *owner.go;
    EXPECT_EQ(go.title(), "Go");
    EXPECT_EQ(go.image(), "go.png");
    EXPECT_EQ(go.backgroundImage(), "bg.png");
    EXPECT_EQ(go.titleColor(), Color::rgb(0, 0, 1));
    // selectedTitle and selectedImage are stored under ControlState::Selected, while title and
    // image go to the state that the no-argument getters read.
    EXPECT_EQ(go.title(ControlState::Selected), "Stop");
    EXPECT_EQ(go.image(ControlState::Selected), "stop.png");
    EXPECT_FALSE(go.isEnabled());

    EXPECT_EQ(owner.level->minimumValue(), 1);
    EXPECT_EQ(owner.level->maximumValue(), 30);
    EXPECT_EQ(owner.level->value(), 12); // inside the range the file gave first
    EXPECT_FALSE(owner.level->isContinuous());
    EXPECT_TRUE(owner.toggle->isOn());
    EXPECT_TRUE(owner.toggle->isSelected());
    EXPECT_EQ(owner.log->text(), "a\nb");
    EXPECT_EQ(owner.log->fontSize(), 11);
    // Three equal channels of 0.2 compare equal to Color::white(0.2f), so colours compare by value
    // and not by how they were built.
    EXPECT_EQ(owner.log->textColor(), Color::white(0.2f));
    EXPECT_EQ(owner.icon->image(), "icon.png");
    EXPECT_EQ(owner.rows->rowHeight(), 60);
}

TEST(ViewClass, EachClassIsDeclaredOnceAndInheritsItsSuperclasssProperties) {
    std::set<std::string> names;
    // insert(...).second is false for a name already in the set, which flags a class registered
    // twice.
    for (const ViewClass* c : ViewClass::all()) {
        EXPECT_TRUE(names.insert(c->name()).second) << c->name() << " declared twice";
        // Every chain ends at View, and no class declares a property again that it inherits.
        const ViewClass* root = c;
        // Following superclass() until it is null must land on View's own class object, compared
        // by address.
        while (root->superclass())
            root = root->superclass();
        EXPECT_EQ(root, &View::kViewClass) << c->name();
        std::set<std::string_view> seen;
        // forEachProperty also reaches inherited properties, so a name seen twice means a
        // redeclaration. A property has enum names exactly when its type is Enum.
        c->forEachProperty([&](const ViewProperty& p) {
            EXPECT_TRUE(seen.insert(p.name()).second) << c->name() << "." << p.name();
            EXPECT_EQ(p.type() == PropertyType::Enum, !p.enumNames().empty()) << p.name();
        });
    }
    for (const char* name : {"View", "Window", "Label", "Control", "Button", "Switch", "Slider",
                             "ImageView", "TextView", "ActivityIndicator", "TableView",
                             "TableViewCell", "MapView", "PinAnnotationView"})
        EXPECT_EQ(names.count(name), 1u) << name;

    struct Case {
        std::shared_ptr<View> view;
        const char* className;
        const char* property;   // declared by the class or inherited
        const char* declaredBy; // where that property comes from
    } cases[] = {
        {std::make_shared<Button>(), "Button", "title", "Button"},
        {std::make_shared<Button>(), "Button", "enabled", "Control"},
        {std::make_shared<Button>(), "Button", "frame", "View"},
        {std::make_shared<Slider>(), "Slider", "value", "Slider"},
        {std::make_shared<TableViewCell>(TableViewCellStyle::Default, ""), "TableViewCell",
         "selected", "TableViewCell"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.view->className(), c.className);
        // property() also finds inherited entries, which is how a Button finds "frame" from View.
        const ViewProperty* p = c.view->viewClass().property(c.property);
        ASSERT_NE(p, nullptr) << c.property;
        const ViewClass* owner = &c.view->viewClass();
        // The declaring class is found by pointer identity. Walking up from the view's class, it
        // is the first class whose ownProperties holds the very object property() returned. For
        // example, Button's "enabled" is missing from Button's own list and is found in Control's.
        auto declares = [p](const ViewClass* vc) {
            for (const ViewProperty& own : vc->ownProperties())
                if (&own == p) return true;
            return false;
        };
        while (owner && !declares(owner))
            owner = owner->superclass();
        ASSERT_NE(owner, nullptr) << c.property;
        EXPECT_STREQ(owner->name(), c.declaredBy) << c.property;
    }
    EXPECT_EQ(Label().viewClass().property("title"), nullptr); // a Button's, not a Label's
}

TEST(ViewClass, PropertiesReadWhatTheViewShows) {
    Button button;
    button.setTitle("Start");
    button.setTitle("Stop", ControlState::Selected);
    const ViewProperty& title = *button.viewClass().property("title");
    // The title property reads the title for the current state: "Start" while normal, then "Stop"
    // once the button is selected, without the property being set again.
    EXPECT_EQ(title.get(button), PropertyValue(std::string("Start")));
    button.setSelected(true);
    EXPECT_EQ(title.get(button), PropertyValue(std::string("Stop")));

    Label label;
    // A background colour that was never set reads as an empty PropertyValue.
    EXPECT_EQ(label.viewClass().property("backgroundColor")->get(label), PropertyValue());
    label.setTextAlignment(TextAlignment::Center);
    // Enum properties read and write as lower-case names: Center reads as "center", and setting
    // "right" gives the Label TextAlignment::Right.
    EXPECT_EQ(label.viewClass().property("textAlignment")->get(label),
              PropertyValue(std::string("center")));
    label.viewClass().property("textAlignment")->set(label, std::string("right"));
    EXPECT_EQ(label.textAlignment(), TextAlignment::Right);
}

} // namespace
