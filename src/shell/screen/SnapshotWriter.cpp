#include "shell/screen/SnapshotWriter.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/maps/MapView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "shell/screen/NoticeQueue.h"

namespace quillet {

namespace {

void writeColor(JsonWriter& json, const Color& c) {
    json.beginArray();
    json.number(c.red);
    json.number(c.green);
    json.number(c.blue);
    json.number(c.alpha);
    json.endArray();
}

void writeRect(JsonWriter& json, const Rect& r) {
    json.beginArray();
    json.number(r.x());
    json.number(r.y());
    json.number(r.width());
    json.number(r.height());
    json.endArray();
}

void writeLayer(JsonWriter& json, const Layer& layer) {
    json.beginObject();
    json.key("frame");
    writeRect(json, layer.frame());
    if (layer.backgroundColor()) {
        json.key("bg");
        writeColor(json, *layer.backgroundColor());
    }
    if (layer.cornerRadius() != 0) {
        json.key("radius");
        json.number(layer.cornerRadius());
    }
    if (layer.isHidden()) {
        json.key("hidden");
        json.boolean(true);
    }
    if (!layer.colors().empty()) {
        json.key("colors");
        json.beginArray();
        for (const Color& c : layer.colors())
            writeColor(json, c);
        json.endArray();
        if (!layer.locations().empty()) {
            json.key("locations");
            json.beginArray();
            for (float l : layer.locations())
                json.number(l);
            json.endArray();
        }
    }
    if (!layer.sublayers().empty()) {
        json.key("sublayers");
        json.beginArray();
        for (const auto& sub : layer.sublayers())
            writeLayer(json, *sub);
        json.endArray();
    }
    json.endObject();
}

// Arguments each display-list operation carries, by kind.
constexpr int kArgumentCount[] = {0, 0, 1, 4, 4, 1, 0, 2, 2, 0, 4};

void writeDisplayList(JsonWriter& json, const DisplayList& list) {
    json.beginArray();
    for (const DrawOp& op : list.ops()) {
        json.integer(static_cast<int>(op.kind));
        int n = kArgumentCount[static_cast<int>(op.kind)];
        const float args[4] = {op.a, op.b, op.c, op.d};
        for (int i = 0; i < n; ++i)
            json.number(args[i]);
    }
    json.endArray();
}

const char* alignmentName(TextAlignment a) {
    switch (a) {
    case TextAlignment::Center:
        return "center";
    case TextAlignment::Right:
        return "right";
    case TextAlignment::Left:
        break;
    }
    return "left";
}

const char* transitionName(ViewTransition t) {
    switch (t) {
    case ViewTransition::CoverVertical:
        return "cover";
    case ViewTransition::FlipHorizontal:
        return "flip";
    case ViewTransition::CrossDissolve:
        return "dissolve";
    case ViewTransition::None:
        break;
    }
    return "";
}

void writeOptionalString(JsonWriter& json, std::string_view key, const std::string& value) {
    if (value.empty()) return;
    json.key(key);
    json.string(value);
}

} // namespace

void SnapshotWriter::writeViewProperties(JsonWriter& json, View& view) {
    json.key("id");
    json.integer(static_cast<std::int64_t>(view.id()));
    json.key("class");
    json.string(view.className());
    writeOptionalString(json, "outlet", view.outletName());
    if (view.tag() != 0) {
        json.key("tag");
        json.integer(view.tag());
    }
    json.key("frame");
    writeRect(json, view.frame());
    json.key("hidden");
    json.boolean(view.isHidden());
    json.key("alpha");
    json.number(view.alpha());
    if (view.backgroundColor()) {
        json.key("bg");
        writeColor(json, *view.backgroundColor());
    }
    writeOptionalString(json, "pattern", view.backgroundPatternImage());
    const Layer& layer = view.layer();
    if (layer.cornerRadius() != 0) {
        json.key("radius");
        json.number(layer.cornerRadius());
    }
    if (!layer.colors().empty() || !layer.sublayers().empty()) {
        json.key("layer");
        writeLayer(json, layer);
    }
    if (!view.isUserInteractionEnabled()) {
        json.key("interaction");
        json.boolean(false);
    }
    writeOptionalString(json, "label", view.accessibilityLabel());
    writeOptionalString(json, "hint", view.accessibilityHint());
    if (view.animationDuration() > 0) {
        json.key("anim");
        json.number(view.animationDuration());
    }
    if (view.transition() != ViewTransition::None) {
        json.key("transition");
        json.string(transitionName(view.transition()));
    }

    if (auto* label = dynamic_cast<Label*>(&view)) {
        json.key("text");
        json.string(label->text());
        json.key("color");
        writeColor(json, label->textColor());
        json.key("fontSize");
        json.number(label->fontSize());
        json.key("align");
        json.string(alignmentName(label->textAlignment()));
        if (label->shadowColor()) {
            json.key("shadow");
            writeColor(json, *label->shadowColor());
            json.key("shadowOffset");
            json.beginArray();
            json.number(label->shadowOffset().width);
            json.number(label->shadowOffset().height);
            json.endArray();
        }
    } else if (auto* button = dynamic_cast<Button*>(&view)) {
        json.key("title");
        json.string(button->currentTitle());
        ControlState state = !button->isEnabled()   ? ControlState::Disabled
                             : button->isSelected() ? ControlState::Selected
                                                    : ControlState::Normal;
        writeOptionalString(json, "image", button->image(state));
        writeOptionalString(json, "bgImage", button->backgroundImage(state));
        json.key("color");
        writeColor(json, button->titleColor());
        json.key("enabled");
        json.boolean(button->isEnabled());
        json.key("selected");
        json.boolean(button->isSelected());
    } else if (auto* toggle = dynamic_cast<Switch*>(&view)) {
        json.key("on");
        json.boolean(toggle->isOn());
        json.key("enabled");
        json.boolean(toggle->isEnabled());
    } else if (auto* slider = dynamic_cast<Slider*>(&view)) {
        json.key("value");
        json.number(slider->value());
        json.key("min");
        json.number(slider->minimumValue());
        json.key("max");
        json.number(slider->maximumValue());
        json.key("enabled");
        json.boolean(slider->isEnabled());
    } else if (auto* text = dynamic_cast<TextView*>(&view)) {
        json.key("text");
        json.string(text->text());
        json.key("color");
        writeColor(json, text->textColor());
        json.key("fontSize");
        json.number(text->fontSize());
        json.key("lineHeight");
        json.number(text->lineHeight());
        json.key("offset");
        json.number(text->contentOffset());
        json.key("contentHeight");
        json.number(text->contentHeight());
        json.key("scrollAnimated");
        json.boolean(text->lastScrollAnimated());
    } else if (auto* image = dynamic_cast<ImageView*>(&view)) {
        writeOptionalString(json, "image", image->image());
        if (!image->imageData().empty()) {
            std::string png;
            const Bytes& data = image->imageData();
            appendBase64(png, {data.data(), data.size()});
            json.key("imageData");
            json.string(png);
        }
    } else if (auto* spinner = dynamic_cast<ActivityIndicatorView*>(&view)) {
        json.key("animating");
        json.boolean(spinner->isAnimating());
    } else if (auto* table = dynamic_cast<TableView*>(&view)) {
        json.key("offset");
        json.number(table->contentOffset());
        json.key("contentHeight");
        json.number(table->contentHeight());
    } else if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
        json.key("selected");
        json.boolean(cell->isSelected());
    } else if (auto* map = dynamic_cast<MapView*>(&view)) {
        json.key("mapType");
        json.integer(static_cast<int>(map->mapType()));
        const CoordinateRegion& r = map->region();
        json.key("region");
        json.beginArray();
        json.exactNumber(r.center.latitude);
        json.exactNumber(r.center.longitude);
        json.exactNumber(r.span.latitudeDelta);
        json.exactNumber(r.span.longitudeDelta);
        json.endArray();
        json.key("regionAnimated");
        json.boolean(map->lastRegionChangeAnimated());
        json.key("tracking");
        json.integer(static_cast<int>(map->userTrackingMode()));
        if (auto here = map->userLocation();
            here &&
            (map->showsUserLocation() || map->userTrackingMode() != UserTrackingMode::None)) {
            json.key("user");
            json.beginArray();
            json.exactNumber(here->latitude);
            json.exactNumber(here->longitude);
            json.endArray();
        }
    } else if (auto* pin = dynamic_cast<PinAnnotationView*>(&view)) {
        if (MapAnnotation* a = pin->annotation()) {
            Coordinate c = a->coordinate();
            json.key("coordinate");
            json.beginArray();
            json.exactNumber(c.latitude);
            json.exactNumber(c.longitude);
            json.endArray();
            json.key("title");
            json.string(a->title());
            json.key("subtitle");
            json.string(a->subtitle());
        }
        static const char* const colors[] = {"red", "green", "purple"};
        json.key("pinColor");
        json.string(colors[static_cast<int>(pin->pinColor())]);
        json.key("drop");
        json.boolean(pin->animatesDrop());
        json.key("callout");
        json.boolean(pin->canShowCallout());
        json.key("selected");
        json.boolean(pin->isSelected());
        if (auto* left = dynamic_cast<ImageView*>(pin->leftCalloutAccessoryView()))
            writeOptionalString(json, "calloutImage", left->image());
    }
    if (view.drawsContent()) {
        json.key("draw");
        writeDisplayList(json, view.displayList());
    }
}

void SnapshotWriter::writeApplication(JsonWriter& json) const {
    auto& app = Application::shared();
    json.key("windows");
    json.beginArray();
    for (const auto& window : app.windows()) {
        json.beginObject();
        json.key("id");
        json.integer(static_cast<std::int64_t>(window->id()));
        json.key("level");
        json.integer(static_cast<int>(window->windowLevel()));
        json.key("key");
        json.boolean(window->isKeyWindow());
        json.endObject();
    }
    json.endArray();
    json.key("alerts");
    json.beginArray();
    for (const auto& alert : app.visibleAlerts()) {
        json.beginObject();
        json.key("id");
        json.integer(static_cast<std::int64_t>(alert->id()));
        json.key("title");
        json.string(alert->title());
        json.key("message");
        json.string(alert->message());
        json.key("tag");
        json.integer(alert->tag());
        json.key("cancelButtonIndex");
        json.integer(alert->cancelButtonIndex());
        json.key("buttons");
        json.beginArray();
        for (const auto& b : alert->buttonTitles())
            json.string(b);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("orientation");
    json.integer(app.interfaceOrientation());
    json.key("background");
    json.boolean(app.isInBackground());
    json.key("idleTimerDisabled");
    json.boolean(app.isIdleTimerDisabled());
}

bool SnapshotWriter::hasNews(const Client& client) const {
    if (client.updates == 0) return true;
    if (client.screenChanges != screenChangeCount()) return true;
    if (client.appChanges != Application::shared().changeCount()) return true;
    if (client.deviceVersion != sources_.deviceVersion) return true;
    if (client.sampleTime != sources_.sampleTime) return true;
    if (sources_.sounds && client.sounds != sources_.sounds->lastNumber()) return true;
    if (sources_.addresses && client.addresses != sources_.addresses->lastNumber()) return true;
    return sources_.log && client.logLines != Log::shared().lineCount();
}

void SnapshotWriter::writeChangedViews(JsonWriter& json, View& view, Client& client) const {
    auto [it, fresh] = client.sentViews.try_emplace(view.id(), 0);
    if (fresh || it->second != view.changeCount()) {
        it->second = view.changeCount();
        json.beginObject();
        writeViewProperties(json, view);
        json.key("sub");
        json.beginArray();
        for (const auto& child : view.subviews())
            json.integer(static_cast<std::int64_t>(child->id()));
        json.endArray();
        json.endObject();
    }
    for (const auto& child : view.subviews())
        writeChangedViews(json, *child, client);
}

void SnapshotWriter::writeUpdate(std::string& out, Client& client) const {
    auto& app = Application::shared();
    JsonWriter json(out);
    json.beginObject();
    json.key("seq");
    json.integer(static_cast<std::int64_t>(++client.updates));
    if (client.updates == 1 || client.appChanges != app.changeCount()) {
        client.appChanges = app.changeCount();
        json.key("app");
        json.beginObject();
        writeApplication(json);
        json.endObject();
    }
    if (sources_.writeDevice &&
        (client.updates == 1 || client.deviceVersion != sources_.deviceVersion)) {
        client.deviceVersion = sources_.deviceVersion;
        json.key("device");
        sources_.writeDevice(json);
    }
    if (client.screenChanges != screenChangeCount() || client.updates == 1) {
        client.screenChanges = screenChangeCount();
        json.key("views");
        json.beginArray();
        for (const auto& window : app.windows())
            writeChangedViews(json, *window, client);
        json.endArray();
    }
    if (sources_.sampleTime != client.sampleTime) {
        client.sampleTime = sources_.sampleTime;
        json.key("sample");
        json.exactNumber(sources_.sampleTime);
    }
    if (sources_.log) {
        std::uint64_t total = Log::shared().lineCount();
        if (total != client.logLines) {
            auto lines = Log::shared().recentLines();
            std::uint64_t fresh = std::min<std::uint64_t>(total - client.logLines, lines.size());
            json.key("log");
            json.beginArray();
            for (std::size_t i = lines.size() - fresh; i < lines.size(); ++i)
                json.string(lines[i]);
            json.endArray();
            client.logLines = total;
        }
    }
    bool first = client.updates == 1;
    writeNotices(json, "sounds", sources_.sounds, client.sounds, first);
    writeNotices(json, "open", sources_.addresses, client.addresses, first);
    json.endObject();
}

void SnapshotWriter::writeNotices(JsonWriter& json, std::string_view key, const NoticeQueue* queue,
                                  std::uint64_t& sent, bool firstUpdate) {
    if (!queue || sent == queue->lastNumber()) return;
    json.key(key);
    json.beginArray();
    // A browser that joins late does not act on what happened before it came.
    if (!firstUpdate) queue->forEachAfter(sent, [&](const std::string& n) { json.string(n); });
    json.endArray();
    sent = queue->lastNumber();
}

void SnapshotWriter::writeTree(JsonWriter& json, View& view) const {
    json.beginObject();
    writeViewProperties(json, view);
    json.key("subviews");
    json.beginArray();
    for (const auto& child : view.subviews())
        writeTree(json, *child);
    json.endArray();
    json.endObject();
}

void SnapshotWriter::writeScreen(std::string& out) const {
    auto& app = Application::shared();
    JsonWriter json(out);
    json.beginObject();
    writeApplication(json);
    json.key("views");
    json.beginArray();
    for (const auto& window : app.windows())
        writeTree(json, *window);
    json.endArray();
    if (sources_.writeDevice) {
        json.key("device");
        sources_.writeDevice(json);
    }
    json.endObject();
}

} // namespace quillet
