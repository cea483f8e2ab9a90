#include "platform/ui/InterfaceLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace quillet {

namespace {
using json = nlohmann::json;

std::map<std::string, InterfaceLoader::Factory>& factories() {
    static std::map<std::string, InterfaceLoader::Factory> map = {
        {"View", [] { return std::make_shared<View>(); }},
        {"Window", [] { return std::make_shared<Window>(); }},
        {"Label", [] { return std::make_shared<Label>(); }},
        {"Button", [] { return std::make_shared<Button>(); }},
        {"ImageView", [] { return std::make_shared<ImageView>(); }},
        {"TextView", [] { return std::make_shared<TextView>(); }},
        {"ActivityIndicator", [] { return std::make_shared<ActivityIndicatorView>(); }},
        {"Switch", [] { return std::make_shared<Switch>(); }},
        {"Slider", [] { return std::make_shared<Slider>(); }},
        {"TableView", [] { return std::make_shared<TableView>(); }},
    };
    return map;
}

Color parseColor(const json& j) {
    if (j.is_array() && j.size() >= 3) {
        return Color::rgb(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
                          j.size() > 3 ? j[3].get<float>() : 1.0f);
    }
    throw InterfaceLoadError("colour must be [r, g, b] or [r, g, b, a]");
}

TextAlignment parseAlignment(const std::string& s) {
    if (s == "center") return TextAlignment::Center;
    if (s == "right") return TextAlignment::Right;
    return TextAlignment::Left;
}

void applyProperties(View& view, const json& j) {
    if (auto it = j.find("frame"); it != j.end()) {
        const json& f = *it;
        if (!f.is_array() || f.size() != 4) throw InterfaceLoadError("frame must be [x, y, w, h]");
        view.setFrame(
            Rect(f[0].get<float>(), f[1].get<float>(), f[2].get<float>(), f[3].get<float>()));
    }
    if (j.contains("hidden")) view.setHidden(j["hidden"].get<bool>());
    if (j.contains("alpha")) view.setAlpha(j["alpha"].get<float>());
    if (j.contains("tag")) view.setTag(j["tag"].get<int>());
    if (j.contains("backgroundColor")) view.setBackgroundColor(parseColor(j["backgroundColor"]));
    if (j.contains("backgroundPattern"))
        view.setBackgroundPatternImage(j["backgroundPattern"].get<std::string>());
    if (j.contains("cornerRadius")) view.setCornerRadius(j["cornerRadius"].get<float>());
    if (j.contains("userInteraction"))
        view.setUserInteractionEnabled(j["userInteraction"].get<bool>());
    if (j.contains("autoresizing")) view.setAutoresizingMask(j["autoresizing"].get<int>());
    if (j.contains("accessibilityLabel"))
        view.setAccessibilityLabel(j["accessibilityLabel"].get<std::string>());
    if (j.contains("accessibilityHint"))
        view.setAccessibilityHint(j["accessibilityHint"].get<std::string>());

    if (auto* label = dynamic_cast<Label*>(&view)) {
        if (j.contains("text")) label->setText(j["text"].get<std::string>());
        if (j.contains("textColor")) label->setTextColor(parseColor(j["textColor"]));
        if (j.contains("fontSize")) label->setFontSize(j["fontSize"].get<float>());
        if (j.contains("textAlignment"))
            label->setTextAlignment(parseAlignment(j["textAlignment"]));
    }
    if (auto* button = dynamic_cast<Button*>(&view)) {
        if (j.contains("title")) button->setTitle(j["title"].get<std::string>());
        if (j.contains("image")) button->setImage(j["image"].get<std::string>());
        if (j.contains("backgroundImage"))
            button->setBackgroundImage(j["backgroundImage"].get<std::string>());
        if (j.contains("titleColor")) button->setTitleColor(parseColor(j["titleColor"]));
    }
    if (auto* control = dynamic_cast<Control*>(&view)) {
        if (j.contains("enabled")) control->setEnabled(j["enabled"].get<bool>());
        if (j.contains("selected")) control->setSelected(j["selected"].get<bool>());
    }
    if (auto* button = dynamic_cast<Button*>(&view)) {
        if (j.contains("selectedTitle"))
            button->setTitle(j["selectedTitle"].get<std::string>(), ControlState::Selected);
        if (j.contains("selectedImage"))
            button->setImage(j["selectedImage"].get<std::string>(), ControlState::Selected);
    }
    if (auto* toggle = dynamic_cast<Switch*>(&view)) {
        if (j.contains("on")) toggle->setOn(j["on"].get<bool>());
    }
    if (auto* slider = dynamic_cast<Slider*>(&view)) {
        if (j.contains("minimumValue")) slider->setMinimumValue(j["minimumValue"].get<float>());
        if (j.contains("maximumValue")) slider->setMaximumValue(j["maximumValue"].get<float>());
        if (j.contains("value")) slider->setValue(j["value"].get<float>());
        if (j.contains("continuous")) slider->setContinuous(j["continuous"].get<bool>());
    }
    if (auto* table = dynamic_cast<TableView*>(&view)) {
        if (j.contains("rowHeight")) table->setRowHeight(j["rowHeight"].get<float>());
    }
    if (auto* image = dynamic_cast<ImageView*>(&view)) {
        if (j.contains("image")) image->setImage(j["image"].get<std::string>());
    }
    if (auto* text = dynamic_cast<TextView*>(&view)) {
        if (j.contains("text")) text->setText(j["text"].get<std::string>());
        if (j.contains("fontSize")) text->setFontSize(j["fontSize"].get<float>());
        if (j.contains("textColor")) text->setTextColor(parseColor(j["textColor"]));
    }
}

bool bindToTarget(const std::string& name, Control& control, const std::vector<View*>& ancestors) {
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        if (auto* target = dynamic_cast<ActionTarget*>(*it);
            target && target->bindAction(name, control))
            return true;
    return false;
}

std::shared_ptr<View> build(const json& j, ViewController& owner, const std::string& source,
                            std::vector<View*>& ancestors) {
    if (!j.is_object()) throw InterfaceLoadError(source + ": every view must be an object");
    std::string className = j.value("class", "View");
    auto factory = factories().find(className);
    if (factory == factories().end())
        throw InterfaceLoadError(source + ": unknown view class \"" + className + "\"");
    std::shared_ptr<View> view = factory->second();
    try {
        applyProperties(*view, j);
    } catch (const json::exception& e) {
        throw InterfaceLoadError(source + ": bad property of a " + className + ": " + e.what());
    }
    if (auto it = j.find("outlet"); it != j.end()) {
        std::string name = it->get<std::string>();
        view->setOutletName(name);
        std::string why;
        if (!owner.bindOutlet(name, view, &why))
            throw InterfaceLoadError(source + ": cannot bind outlet \"" + name + "\": " + why);
    }
    if (auto it = j.find("action"); it != j.end()) {
        std::string name = it->get<std::string>();
        auto* control = dynamic_cast<Control*>(view.get());
        if (!control ||
            (!bindToTarget(name, *control, ancestors) && !owner.bindAction(name, *control)))
            throw InterfaceLoadError(source + ": cannot bind action \"" + name + "\"");
    }
    if (auto it = j.find("subviews"); it != j.end()) {
        ancestors.push_back(view.get());
        for (const auto& child : *it)
            view->addSubview(build(child, owner, source, ancestors));
        ancestors.pop_back();
    }
    return view;
}
} // namespace

void InterfaceLoader::registerClass(const std::string& className, Factory factory) {
    factories()[className] = std::move(factory);
}

std::shared_ptr<View> InterfaceLoader::load(const std::string& name, ViewController& owner) {
    auto path = Bundle::main().pathForResource(name, "json");
    if (!path)
        throw InterfaceLoadError("interface file \"" + name + ".json\" is not in the bundle");
    Error error;
    auto text = FileManager::readFile(*path, &error);
    if (!text) throw InterfaceLoadError(error.localizedDescription());
    return loadFromText(*text, owner, name + ".json");
}

std::shared_ptr<View> InterfaceLoader::loadFromText(const std::string& text, ViewController& owner,
                                                    const std::string& sourceName) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        throw InterfaceLoadError(sourceName + ": not valid JSON: " + e.what());
    }
    std::vector<View*> ancestors;
    return build(root, owner, sourceName, ancestors);
}

} // namespace quillet
