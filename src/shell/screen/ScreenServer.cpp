/*
 * Serves the browser side of the device screen and streams its state to every connected browser.
 * handle runs on the HTTP server's threads: it checks Host, Origin and, on /api/ paths, the token,
 * then either serves a file or passes work to the main run loop. It waits for that work through
 * onMain or, for a new event stream, hands the stream to State::addBrowser. State lives on the
 * main thread and is reached from those threads and from the app's hooks only through weakState_,
 * so work posted after the server is gone does nothing. A repeating timer drives sendUpdates,
 * which throttles each browser and sends only news.
 */
#include "shell/screen/ScreenServer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationService.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/Application.h"
#include "shell/screen/JsonWriter.h"
#include "shell/screen/NoticeQueue.h"
#include "shell/screen/ScreenEvents.h"
#include "shell/screen/Simulator.h"
#include "shell/screen/SnapshotWriter.h"
#include "shell/screen/WavFromAiff.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace quillet {

namespace {

// 1/30 s is about 33.3 ms; as the timer ticks every 5 ms, a browser sent an update at 0 ms gets
// its next one at the first tick from 33.3 ms on, about 35 ms.
constexpr Duration kMinInterval = Duration(1.0 / 30); // at most 30 updates a second per browser
constexpr Duration kPollInterval = std::chrono::milliseconds(5);

// Builds a 64-character lowercase hex string from eight 32-bit draws, two digits per byte, low
// nibble first: a byte 0xA3 gives "3a".
std::string randomToken() {
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        unsigned value = device();
        for (int j = 0; j < 4; ++j, value >>= 8)
            token += hex[value & 15], token += hex[(value >> 4) & 15];
    }
    return token;
}

// Its running time depends on the length alone, not on where the strings first differ, since every
// byte pair is XORed into diff before the single test.
bool sameToken(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

const char* contentType(const std::string& path) {
    auto ends = [&](const char* suffix) {
        std::string_view s(suffix);
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".json")) return "application/json";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".wav")) return "audio/wav";
    if (ends(".aiff")) return "audio/aiff";
    return "application/octet-stream";
}

// Runs `task` on the main run loop and waits for its answer.
template <typename T> std::optional<T> onMain(std::function<T()> task) {
    // Shared with the posted task, so when the caller stops waiting after five seconds and
    // returns, the task can still set the value later.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    RunLoop::main().post([promise, task = std::move(task)] { promise->set_value(task()); });
    // nullopt means the main loop gave no answer within five seconds; handle turns that into a
    // 503.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

void openInBrowser(const std::string& url) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()),
                               nullptr};
    // A detached thread reaps the child with waitpid; a failed spawn is ignored, since start has
    // already printed the URL.
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ) == 0)
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

// What the screen keeps on the main thread: the browsers' streams and what each was sent.
struct ScreenServer::State {
    // One connected browser: its stream, what it has been sent so far as SnapshotWriter tracks it,
    // and when its last update went, for the throttle.
    struct Browser {
        std::shared_ptr<EventStream> stream;
        SnapshotWriter::Client client;
        std::optional<MonotonicTime> lastSent;
    };
    Simulator simulator;
    // The browser plays the app's sounds and offers the addresses it opens.
    struct Sounds final : SoundPlayer {
        void play(const std::string& file) override {
            queue.add(file);
            logLine("Sound played: %s", file.c_str());
        }
        NoticeQueue queue;
    };
    std::shared_ptr<Sounds> sounds = std::make_shared<Sounds>();
    NoticeQueue addresses;
    std::vector<Browser> browsers;
    // Reused for every message so its capacity carries over between updates.
    std::string buffer;
    // Milliseconds since the epoch at the latest location tick, written by the tick observer set
    // in start and given to each SnapshotWriter.
    double sampleTime = 0;

    void addBrowser(std::shared_ptr<EventStream> stream) {
        // With no send time yet, the throttle lets the new browser through, so it can get its
        // first update at once rather than on the next tick.
        browsers.push_back({std::move(stream), {}, std::nullopt});
        sendUpdates();
    }

    SnapshotWriter writer() {
        return SnapshotWriter({[this](JsonWriter& json) { simulator.writeState(json); },
                               simulator.version(), &sounds->queue, &addresses, true, sampleTime});
    }

    void sendUpdates() {
        if (browsers.empty()) return;
        // Closed streams go first, so nothing is written to them and the list does not grow with
        // reconnects.
        std::erase_if(browsers, [](const Browser& b) { return !b.stream->isOpen(); });
        MonotonicTime now = RunLoop::main().monotonicNow();
        SnapshotWriter snapshots = writer();
        for (Browser& b : browsers) {
            // A browser still reading the previous update gets the next one when it is done,
            // with everything that changed in between.
            if (b.stream->pending() > 0 || (b.lastSent && now - *b.lastSent < kMinInterval))
                continue;
            if (!snapshots.hasNews(b.client)) continue;
            // Server-sent events framing: the update follows "data: " and a blank line ends the
            // message.
            buffer.assign("data: ");
            snapshots.writeUpdate(buffer, b.client);
            buffer += "\n\n";
            b.stream->send(buffer);
            // Set only when something went out, so a browser that had no news is not held back
            // once news arrives.
            b.lastSent = now;
        }
    }

    WeakPtrFactory<State> weakFactory{this};
};

// Members are built in declaration order: state_ exists before weakState_ asks its factory, and
// options_ is set before http_ reads its requestDeadline; the handler captures this.
ScreenServer::ScreenServer(Options options)
    : options_(std::move(options)), token_(randomToken()), state_(std::make_unique<State>()),
      weakState_(state_->weakFactory.getWeakPtr()),
      http_([this](const HttpRequest& r, const auto& open) { return handle(r, open); },
            {.maxBody = kMaxBody, .requestDeadline = options_.requestDeadline}) {
    if (options_.webRoot.empty()) options_.webRoot = QUILLET_WEB_DIR;
}

// Hooks and the timer go before the HTTP server stops, so neither the app nor a tick reaches State
// while the server is taken down.
ScreenServer::~ScreenServer() {
    LocationService::shared().setTickObserver(nullptr);
    Application::shared().setURLOpener(nullptr);
    timer_.reset();
    http_.stop();
}

bool ScreenServer::isOwnHost(std::string_view host, int port) {
    for (std::string_view name : {"127.0.0.1", "localhost"}) {
        if (!host.starts_with(name)) continue;
        std::string_view rest = host.substr(name.size());
        if (rest == ":" + std::to_string(port) || (rest.empty() && (port == 80 || port == 443)))
            return true;
    }
    return false;
}

bool ScreenServer::isOwnOrigin(std::string_view origin, int port) {
    constexpr std::string_view scheme = "http://";
    if (!origin.starts_with(scheme)) return false;
    std::string_view host = origin.substr(scheme.size());
    return isOwnHost(host, port) && (port != 443 || host.ends_with(":443"));
}

std::string ScreenServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token_;
}

Expected<void> ScreenServer::start() {
    if (auto listening = http_.start(options_.port); !listening) return listening;
    auto& app = Application::shared();
    SystemSound::setPlayer(state_->sounds);
    // The hooks capture weakState_, not this: if they are called after the server is gone they
    // find no State, and the opener answers false.
    app.setURLOpener([weak = weakState_](const std::string& url) {
        State* state = weak.get();
        if (!state) return false;
        logLine("Open URL: %s", url.c_str());
        state->addresses.add(url);
        return true;
    });
    LocationService::shared().setTickObserver([weak = weakState_] {
        using namespace std::chrono;
        if (State* state = weak.get())
            state->sampleTime =
                duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    });
    timer_ = Timer::createRepeating(kPollInterval, [this] { state_->sendUpdates(); });
    // Flushed at once so a program reading stdout through a pipe sees the URL without waiting for
    // the buffer to fill.
    std::printf("Quillet screen: %s\n", url().c_str());
    std::fflush(stdout);
    logLine("Screen at %s", url().c_str());
    if (options_.openBrowser) openInBrowser(url());
    return {};
}

HttpResponse ScreenServer::serveFile(const std::string& path) const {
    std::string file;
    if (path.rfind("/bundle/", 0) == 0) {
        std::string name = path.substr(8);
        // A bundle name must be one non-empty path component not starting with a dot, so no
        // subdirectory, "..", or hidden file is reached; 8 and 16 are the prefixes' lengths.
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
            return HttpResponse::text(404, "Not found.");
        auto found = Bundle::main().pathForResource(name, "");
        if (!found) return HttpResponse::text(404, "Not found.");
        file = *found;
    } else if (path.rfind("/vendor/leaflet/", 0) == 0) {
        if (path.find("..") != std::string::npos) return HttpResponse::text(404, "Not found.");
        file = options_.webRoot + "/../node_modules/leaflet/dist/" + path.substr(16);
    } else {
        if (path.find("..") != std::string::npos) return HttpResponse::text(404, "Not found.");
        file = options_.webRoot + (path == "/" ? "/index.html" : path);
    }
    auto data = FileManager::readFile(file);
    if (!data) return HttpResponse::text(404, "Not found.");
    // AIFF sounds go out as WAV when wavFromAiff converts them; otherwise the original bytes are
    // sent as audio/aiff.
    if (file.ends_with(".aiff")) {
        if (auto wav = wavFromAiff(*data)) return {200, "audio/wav", std::move(*wav)};
    }
    return {200, contentType(file), std::move(*data)};
}

HttpResponse ScreenServer::handle(const HttpRequest& request,
                                  const std::function<std::shared_ptr<EventStream>()>& openStream) {
    // Only pages of this server may talk to it: a request naming another host (DNS
    // rebinding) or coming from another page's origin is refused.
    if (!isOwnHost(request.header("host"), port()))
        return HttpResponse::text(403, "Host not allowed.");
    std::string origin = request.header("origin");
    if (!origin.empty() && !isOwnOrigin(origin, port()))
        return HttpResponse::text(403, "Origin not allowed.");

    // Web files need a GET but no token; every /api/ route needs the token.
    if (request.path.rfind("/api/", 0) != 0) {
        if (request.method != "GET") return HttpResponse::text(405, "Only GET here.");
        return serveFile(request.path);
    }
    auto token = request.query.find("token");
    if (token == request.query.end() || !sameToken(token->second, token_))
        return HttpResponse::text(403, "Missing or wrong token.");

    if (request.path == "/api/events" && request.method == "GET") {
        // The stream is opened on this socket thread and posted to addBrowser on the main loop;
        // the response returned is a default one.
        RunLoop::main().post(weakState_, &State::addBrowser, openStream());
        return {};
    }
    if (request.path == "/api/config" && request.method == "GET") {
        std::string body;
        JsonWriter json(body);
        json.beginObject();
        json.key("mapTiles");
        // "none" and an empty template both reach the page as an empty string.
        json.string(options_.mapTiles == "none" ? std::string() : options_.mapTiles);
        json.endObject();
        return {200, "application/json", std::move(body)};
    }
    if (request.path == "/api/schema" && request.method == "GET") {
        std::string body;
        SnapshotWriter::writeSchema(body);
        return {200, "application/json", std::move(body)};
    }
    if (request.path == "/api/screen" && request.method == "GET") {
        auto body = onMain<std::string>([weak = weakState_] {
            std::string out;
            if (State* state = weak.get()) state->writer().writeScreen(out);
            return out;
        });
        if (!body) return HttpResponse::text(503, "The app is not answering.");
        return {200, "application/json", std::move(*body)};
    }
    if (request.path == "/api/event" && request.method == "POST") {
        nlohmann::json event;
        try {
            event = nlohmann::json::parse(request.body);
        } catch (const nlohmann::json::exception&) {
            return HttpResponse::text(400, "Malformed JSON.");
        }
        auto error = onMain<std::string>([weak = weakState_, event] {
            State* state = weak.get();
            if (!state) return std::string("The screen is closing.");
            std::string why = ScreenEvents::dispatch(event, state->simulator);
            if (!why.empty()) logLine("Screen event refused: %s", why.c_str());
            return why;
        });
        if (!error) return HttpResponse::text(503, "The app is not answering.");
        // A refused event, including one that arrives while the screen closes, answers 400 with
        // the reason as text.
        if (!error->empty()) return HttpResponse::text(400, *error);
        return {200, "application/json", "{\"ok\":true}\n"};
    }
    return HttpResponse::text(404, "No such API.");
}

} // namespace quillet
