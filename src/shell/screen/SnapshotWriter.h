#pragma once

#include "shell/screen/JsonWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace quillet {

class NoticeQueue;
class View;

// Writes what the screen shows as JSON: the application's windows and alerts, the view trees
// with each view's properties (and a drawing view's display list), the simulator's state, new
// developer-log lines and sounds to play. Main thread only.
//
// An update for a browser carries only what changed since the last update written for the
// same Client: a view goes out again only when its change count moved.
class SnapshotWriter {
public:
    // What one browser has been sent so far.
    struct Client {
        std::unordered_map<std::uint64_t, std::uint64_t> sentViews; // view id -> change count
        std::uint64_t appChanges = 0;
        std::uint64_t logLines = 0;
        std::uint64_t sounds = 0;
        std::uint64_t addresses = 0;
        std::uint64_t deviceVersion = 0;
        std::uint64_t screenChanges = 0;
        std::uint64_t updates = 0;
        double sampleTime = 0;
    };
    // The parts of the screen outside the view trees; all optional.
    struct Sources {
        std::function<void(JsonWriter&)> writeDevice; // the simulator panel's state object
        std::uint64_t deviceVersion = 0;              // moves when that state changes
        const NoticeQueue* sounds = nullptr;          // sound files to play
        const NoticeQueue* addresses = nullptr;       // addresses the app opened
        bool log = true;
        double sampleTime = 0; // wall-clock ms of the newest sensor reading, for latency
    };

    explicit SnapshotWriter(Sources sources) : sources_(std::move(sources)) {}

    // Whether an update for `client` would carry anything.
    bool hasNews(const Client& client) const;
    // Appends the next update for `client` (the first one is complete) and records it as sent.
    void writeUpdate(std::string& out, Client& client) const;
    // Appends the whole screen with nested view trees, for scripts and tests.
    void writeScreen(std::string& out) const;

    // One view's own properties (no subviews) as the members of an open object: its id, class
    // and outlet, every property its class declares (left out when false, zero, empty or
    // unset), and its layer tree and drawing where it has them.
    static void writeViewProperties(JsonWriter& json, View& view);
    // What the page needs to read those: every view class with its superclass and the name
    // and type of each property it declares, and each drawing operation's name and number of
    // arguments, by kind. The same for the whole run; any thread may call it.
    static void writeSchema(std::string& out);

private:
    void writeApplication(JsonWriter& json) const;
    void writeTree(JsonWriter& json, View& view) const;
    void writeChangedViews(JsonWriter& json, View& view, Client& client) const;
    static void writeNotices(JsonWriter& json, std::string_view key, const NoticeQueue* queue,
                             std::uint64_t& sent, bool firstUpdate);

    Sources sources_;
};

} // namespace quillet
