/*
 * Turns the live screen into JSON for the browser page: complete snapshots, per-browser
 * incremental updates, and a schema that tells the page how to read view properties and drawing
 * operations. writeViewProperties is the shared core, and it uses the anonymous-namespace writers
 * for values, layers and display lists. writeUpdate compares each Client counter with its source
 * and sends only the sections whose counters moved, then stores the new counters in the Client.
 * Every section is forced out on the first update, when updates becomes 1. writeScreen touches no
 * Client state and nests each view's subviews inside it.
 */
#include "shell/screen/SnapshotWriter.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/screen/NoticeQueue.h"

#include <type_traits>
#include <variant>

namespace quillet {

namespace {

// Written as a four-number array in the order red, green, blue, alpha.
void writeColor(JsonWriter& json, const Color& c) {
    json.beginArray();
    json.number(c.red);
    json.number(c.green);
    json.number(c.blue);
    json.number(c.alpha);
    json.endArray();
}

// Written as [x, y, width, height].
void writeRect(JsonWriter& json, const Rect& r) {
    json.beginArray();
    json.number(r.x());
    json.number(r.y());
    json.number(r.width());
    json.number(r.height());
    json.endArray();
}

// Omits any member that is at its default: no background colour, a zero radius, not hidden, or an
// empty list. The result is always an object with at least "frame".
void writeLayer(JsonWriter& json, const Layer& layer) {
    json.beginObject();
    json.key("frame");
    writeRect(json, layer.frame());
    if (layer.backgroundColor()) {
        json.key("backgroundColor");
        writeColor(json, *layer.backgroundColor());
    }
    if (layer.cornerRadius() != 0) {
        json.key("cornerRadius");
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
        // Locations are written only alongside colours, because they appear only within the
        // non-empty colours branch.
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
        // Recurses, so the whole sublayer tree nests inside this object.
        for (const auto& sub : layer.sublayers())
            writeLayer(json, *sub);
        json.endArray();
    }
    json.endObject();
}

void writeDisplayList(JsonWriter& json, const DisplayList& list) {
    json.beginArray();
    for (const DrawOp& op : list.ops()) {
        json.integer(static_cast<int>(op.kind));
        const float args[4] = {op.a, op.b, op.c, op.d};
        for (int i = 0; i < DrawOp::describe(op.kind).arguments; ++i)
            json.number(args[i]);
    }
    json.endArray();
}

void writeOptionalString(JsonWriter& json, std::string_view key, const std::string& value) {
    if (value.empty()) return;
    json.key(key);
    json.string(value);
}

// What the page fills in by type when a record leaves it out: nothing, false, zero, an empty
// text, list or data. Colours, rectangles and sizes are always written.
bool isLeftOut(const PropertyValue& value) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_arithmetic_v<T>) {
                // For bool this means false, and for numbers zero. Since -0.0 == 0.0, negative
                // zero is also left out.
                return v == T{};
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes> ||
                                 std::is_same_v<T, std::vector<double>>) {
                return v.empty();
            } else {
                return false;
            }
        },
        value);
}

// Handles every alternative of PropertyValue; the static_assert at the end turns a newly added
// alternative into a compile error until it gets a branch.
void writeValue(JsonWriter& json, const PropertyValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                json.null();
            } else if constexpr (std::is_same_v<T, bool>) {
                json.boolean(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                json.integer(v);
            } else if constexpr (std::is_same_v<T, double>) {
                json.number(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                json.string(v);
            } else if constexpr (std::is_same_v<T, Color>) {
                writeColor(json, v);
            } else if constexpr (std::is_same_v<T, Rect>) {
                writeRect(json, v);
            } else if constexpr (std::is_same_v<T, Size>) {
                json.beginArray();
                json.number(v.width);
                json.number(v.height);
                json.endArray();
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                json.beginArray();
                for (double n : v)
                    json.exactNumber(n);
                json.endArray();
            } else if constexpr (std::is_same_v<T, Bytes>) {
                std::string text;
                // Binary data is Base64-encoded so it fits in a JSON string.
                appendBase64(text, {v.data(), v.size()});
                json.string(text);
            } else {
                static_assert(!sizeof(T), "every kind of property value is written");
            }
        },
        value);
}

} // namespace

// Writes members only; the caller opens and closes the enclosing object. The id is written first,
// so any later key cannot displace it.
void SnapshotWriter::writeViewProperties(JsonWriter& json, View& view) {
    json.key("id");
    json.integer(static_cast<std::int64_t>(view.id()));
    json.key("class");
    json.string(view.className());
    writeOptionalString(json, "outlet", view.outletName());
    // A property whose value isLeftOut reports as default is skipped entirely. The page must
    // therefore treat a missing key as that type's default.
    view.viewClass().forEachProperty([&](const ViewProperty& property) {
        PropertyValue value = property.get(view);
        if (isLeftOut(value)) return;
        json.key(property.name());
        writeValue(json, value);
    });
    // The layer tree and the drawing are not plain values: each has a form of its own.
    const Layer& layer = view.layer();
    // A layer with neither gradient colours nor sublayers gets no "layer" key.
    if (!layer.colors().empty() || !layer.sublayers().empty()) {
        json.key("layer");
        writeLayer(json, layer);
    }
    if (view.drawsContent()) {
        json.key("draw");
        writeDisplayList(json, view.displayList());
    }
}

// Depends only on the registered classes and DrawOp kinds, not on any view or Client.
void SnapshotWriter::writeSchema(std::string& out) {
    JsonWriter json(out);
    json.beginObject();
    json.key("classes");
    json.beginArray();
    for (const ViewClass* viewClass : ViewClass::all()) {
        json.beginObject();
        json.key("name");
        json.string(viewClass->name());
        json.key("superclass");
        if (viewClass->superclass()) {
            json.string(viewClass->superclass()->name());
        } else {
            json.null();
        }
        json.key("properties");
        json.beginArray();
        // Lists only the class's own properties. Inherited ones are found under the superclass's
        // entry, reached through the "superclass" name.
        for (const ViewProperty& p : viewClass->ownProperties()) {
            json.beginObject();
            json.key("name");
            json.string(p.name());
            json.key("type");
            json.string(propertyTypeName(p.type()));
            if (p.type() == PropertyType::Enum) {
                json.key("values");
                json.beginArray();
                for (std::string_view name : p.enumNames())
                    json.string(name);
                json.endArray();
            }
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("drawing");
    json.beginArray();
    // The array index equals the integer kind that writeDisplayList emits, so the page looks an op
    // up by position.
    for (std::size_t kind = 0; kind < DrawOp::kKindCount; ++kind) {
        const DrawOp::Description& op = DrawOp::describe(static_cast<DrawOp::Kind>(kind));
        json.beginObject();
        json.key("name");
        json.string(op.name);
        json.key("arguments");
        json.integer(op.arguments);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// Writes members into an object the caller has already opened. writeUpdate wraps them in "app",
// while writeScreen puts them at its top level.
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
    json.integer(static_cast<int>(app.interfaceOrientation()));
    json.key("background");
    json.boolean(app.isInBackground());
    json.key("idleTimerDisabled");
    json.boolean(app.isIdleTimerDisabled());
}

// Mirrors each condition in writeUpdate. A Client that has had no update yet (updates == 0) always
// has news, so the first, complete update is never skipped.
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
    // The 0 is only a placeholder. A freshly inserted view is written no matter what its change
    // count is.
    auto [it, fresh] = client.sentViews.try_emplace(view.id(), 0);
    if (fresh || it->second != view.changeCount()) {
        it->second = view.changeCount();
        json.beginObject();
        writeViewProperties(json, view);
        // Lists only the child ids. The children's own objects follow as separate entries in the
        // same flat array, or were sent earlier.
        json.key("sub");
        json.beginArray();
        for (const auto& child : view.subviews())
            json.integer(static_cast<std::int64_t>(child->id()));
        json.endArray();
        json.endObject();
    }
    // Recurses into every child even when this view was unchanged, because a descendant may have
    // changed on its own.
    for (const auto& child : view.subviews())
        writeChangedViews(json, *child, client);
}

void SnapshotWriter::writeUpdate(std::string& out, Client& client) const {
    auto& app = Application::shared();
    JsonWriter json(out);
    json.beginObject();
    json.key("seq");
    // Incremented before anything is compared, so the first update is seq 1, and "updates == 1"
    // marks it in the checks below.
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
    // The view trees are walked only when the screen change count moved. An unchanged screen costs
    // no per-view lookups.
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
            // Sends at most what recentLines still holds. For example, with 10 lines sent, a total
            // of 25 and 8 recent lines, fresh is min(15, 8) = 8, and the last 8 lines are written.
            std::uint64_t fresh = std::min<std::uint64_t>(total - client.logLines, lines.size());
            json.key("log");
            json.beginArray();
            for (std::size_t i = lines.size() - fresh; i < lines.size(); ++i)
                json.string(lines[i]);
            json.endArray();
            // The total is recorded even when some lines were dropped by the clamp, so they are
            // never retried.
            client.logLines = total;
        }
    }
    bool first = client.updates == 1;
    writeNotices(json, "sounds", sources_.sounds, client.sounds, first);
    writeNotices(json, "open", sources_.addresses, client.addresses, first);
    json.endObject();
}

// Does nothing without a queue or when nothing new was numbered. On the first update it still
// writes an empty array and advances `sent`, so earlier notices are skipped for good.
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

// Writes full nested trees and ignores change counts, unlike writeChangedViews.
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
