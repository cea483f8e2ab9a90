#pragma once

#include "platform/foundation/WeakPtr.h"
#include "shell/screen/HttpServer.h"

#include <memory>
#include <string>
#include <string_view>

namespace quillet {

class Timer;

// The device's screen: serves the browser side (web/) and the app bundle's images and sounds
// on 127.0.0.1, streams screen updates to each browser over server-sent events (only what
// changed, at most 30 a second), takes input events by POST and queues them onto the main
// run loop. Every API call needs the random token of the URL it prints; requests naming another
// host or origin are refused.
//
// Routes: GET / and web files; GET /bundle/<file> (bundle resources);
// GET /vendor/leaflet/<file> (the map library, from node_modules beside web/);
// GET /api/config?token=T (the device's map tile template); GET /api/schema?token=T (the view
// classes' properties and the drawing operations, as the page reads the updates with them);
// GET /api/events?token=T (the stream);
// GET /api/screen?token=T (the whole screen as JSON); POST /api/event?token=T (one input event, at
// most 16 KB).
//
// Construct, start and destroy on the main thread; the sockets run on threads of their own.
class ScreenServer {
public:
    struct Options {
        int port = 0;            // 0 picks a free port
        bool openBrowser = true; // with xdg-open, when there is a display
        std::string webRoot;     // empty: the source tree's web/
        std::string mapTiles;    // the standard map's tile template; empty or "none": no tiles
        // How long a client has to send a whole request.
        Duration requestDeadline = std::chrono::seconds(10);
    };
    static constexpr std::size_t kMaxBody = 16 * 1024;

    explicit ScreenServer(Options options);
    ~ScreenServer();
    ScreenServer(const ScreenServer&) = delete;
    ScreenServer& operator=(const ScreenServer&) = delete;

    // Listens, installs the browser's sound player, prints the URL and opens the browser; or
    // answers why it cannot listen.
    Expected<void> start();
    int port() const { return http_.port(); }
    const std::string& token() const { return token_; }
    std::string url() const;

    // Whether a Host field or an Origin names the screen server on `port`: 127.0.0.1 or
    // localhost, over plain HTTP, with the port, or without it where it is the default one
    // that clients leave out (80; 443 in a Host field).
    static bool isOwnHost(std::string_view host, int port);
    static bool isOwnOrigin(std::string_view origin, int port);

private:
    struct State;
    HttpResponse handle(const HttpRequest& request,
                        const std::function<std::shared_ptr<EventStream>()>& openStream);
    HttpResponse serveFile(const std::string& path) const;

    Options options_;
    std::string token_;
    std::unique_ptr<State> state_; // main-thread state
    WeakPtr<State> weakState_;     // how the sockets' threads and the app's hooks reach it
    HttpServer http_;
    std::unique_ptr<Timer> timer_;
};

} // namespace quillet
