#include "sandbox/PavoServer.h"

#include "sandbox/AdCreatives.h"
#include "sandbox/PavoProfileCheck.h"
#include "sandbox/SandboxProducts.h"
#include "json/BCFCJSONSerializer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>

namespace quillet::sandbox {

namespace {

// The ad units' path segments and the member their answers are in.
struct Unit {
    // The path segment of a fetch URL, such as "banners".
    std::string_view segment;
    // The top-level JSON key of the fetch answer, which is singular for each unit except banners.
    std::string_view member;
};
constexpr Unit kUnits[] = {
    {"anchors", "anchor"},
    {"banners", "banners"},
    {"fullscreens", "fullscreen"},
    {"pop_ups", "pop_up"},
};

const Unit* unitFor(std::string_view segment) {
    for (const Unit& unit : kUnits)
        if (unit.segment == segment) return &unit;
    return nullptr;
}

// The whole text must be digits: "404" gives 404, while "404 ", "abc" and "302" give nullopt.
// Statuses outside 200–599 and every 3xx are refused, since redirects are used only for clicks.
std::optional<int> statusFrom(std::string_view text) {
    int status = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (status < 200 || status > 599 || (status >= 300 && status < 400)) return std::nullopt;
    return status;
}

// Empty segments are dropped: "//api//v4/" gives ["api", "v4"]. The views point into `path`, so
// the string they come from must outlive the result.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        std::size_t slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash);
    }
    return parts;
}

std::string json(Value value) {
    auto bytes = BCFCJSONSerializer::serializer().serializeObjectError(value, nullptr);
    // When serialization fails the reply still carries a JSON object, "{}".
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("{}");
}

HttpResponse jsonResponse(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "application/json");
    return response;
}

// Reports (report true) get "{}" for any status below 300 except 204. Fetches get an error object
// for every status except 204, including other 2xx codes. A status without its own reason, 503 for
// example, reads "Not available".
HttpResponse statusResponse(int status, bool report) {
    if (status == 204) return HttpResponse::text("", 204);
    if (status < 300 && report) return jsonResponse(status, "{}");
    const char* reason = status == 404   ? "App not recognized"
                         : status == 409 ? "Invalid placement"
                         : status == 422 ? "Device requirements not met"
                         : status == 500 ? "Wrong JSON"
                                         : "Not available";
    return jsonResponse(status, json(Value(Dictionary{{"error", Value(reason)}})));
}

HttpResponse notFound() {
    return HttpResponse::text("not found\n", 404);
}

HttpResponse file(std::string body, const char* contentType) {
    HttpResponse response;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", contentType);
    return response;
}

// The address the client reached this server by ("http://ads.pavo.example" through a host
// mapping, "http://127.0.0.1:PORT" directly), so that the links of an answer lead back here.
std::string linkBase(const HttpRequest& request, const std::string& ownURL) {
    // A Host made only of letters, digits, '.', '-' and ':' is echoed into links. Anything else
    // falls back to ownURL without its last character.
    std::string host = request.header("Host");
    bool plain = !host.empty() && std::ranges::all_of(host, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':';
    });
    return plain ? "http://" + host : ownURL.substr(0, ownURL.size() - 1);
}

// The answer to a fetch: the unit's member with the ad's links.
std::string adBody(const Unit& unit, PavoAnswer::Kind kind, const SandboxProduct& product,
                   const std::string& base) {
    using Kind = PavoAnswer::Kind;
    std::string slug(product.slug);
    std::string creatives = base + "/creatives/" + slug + "/";
    bool fullscreen = unit.segment == "fullscreens";
    Array links;
    // Each link is an object {"rel", "href"}, appended in call order, so the order of the steps
    // below is the order the client sees.
    auto link = [&](const char* rel, std::string href) {
        links.emplace_back(Dictionary{{"rel", Value(rel)}, {"href", Value(std::move(href))}});
    };
    // NoClicks and NoMarketId each remove exactly one link, so a client can be tested on a missing
    // member.
    if (kind != Kind::NoClicks)
        link("clicks", base + "/clicks/" + std::string(unit.segment) + "/" + slug);
    // Only banners and fullscreens carry a creative. Anchors and pop-ups get just the click and
    // market links.
    if (fullscreen || unit.segment == "banners") {
        std::string name = fullscreen ? "fullscreen" : "banner";
        if (kind == Kind::Html) {
            link("html", creatives + name + ".html");
        } else {
            link("image", creatives + name + ".png");
            // The close button is shared by every product, so its link sits outside the product's
            // creatives folder.
            if (fullscreen) link("close_button", base + "/creatives/close.png");
        }
    }
    if (kind != Kind::NoMarketId) link("market_id", std::string(product.itemIdentifier));
    link("market_url", product.storeURL());

    Dictionary ad;
    if (unit.segment == "pop_ups") ad.append("message", Value(product.popupMessage()));
    ad.append("links", Value(std::move(links)));
    // Banners come as a one-element array and the other units as a single object. A fullscreen
    // picture gives {"fullscreen": {"links": [clicks, image, close_button, market_id,
    // market_url]}}.
    Value content =
        unit.segment == "banners" ? Value(Array{Value(std::move(ad))}) : Value(std::move(ad));
    return json(Value(Dictionary{{std::string(unit.member), std::move(content)}}));
}

// Problems of a report's or a fetch's request line and headers.
void checkPost(const HttpRequest& request, SandboxRecord& record) {
    // Problems are noted but never stop the request, so a GET still gets its answer along with a
    // record of the mistake.
    if (request.method != "POST") record.problems.push_back("method " + request.method);
    std::string type = request.header("Content-Type");
    // Parameters after ';' are cut and the rest lower-cased, so "Application/JSON; charset=utf-8"
    // is accepted. The message quotes the header as it was sent.
    type = type.substr(0, type.find(';'));
    std::ranges::transform(type, type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type != "application/json")
        record.problems.push_back("content-type \"" + request.header("Content-Type") +
                                  "\", not application/json");
}

} // namespace

std::optional<PavoAnswer> PavoAnswer::forFetch(std::string_view text) {
    static constexpr std::pair<std::string_view, Kind> kNames[] = {
        {"picture", Kind::Picture},    {"html", Kind::Html},
        {"no-clicks", Kind::NoClicks}, {"no-market-id", Kind::NoMarketId},
        {"not-json", Kind::NotJSON},   {"slow", Kind::Slow},
        {"drop", Kind::Drop},
    };
    // Names are matched before numbers, and "200" then means the same as "picture".
    for (const auto& [name, kind] : kNames)
        if (text == name) return PavoAnswer{kind, 200};
    if (auto status = statusFrom(text))
        return *status == 200 ? PavoAnswer{Kind::Picture, 200} : PavoAnswer{Kind::Status, *status};
    return std::nullopt;
}

// Reports have no ad to shape, so only slow, drop and statuses are accepted.
std::optional<PavoAnswer> PavoAnswer::forReport(std::string_view text) {
    if (text == "slow") return PavoAnswer{Kind::Slow, 200};
    if (text == "drop") return PavoAnswer{Kind::Drop, 200};
    if (auto status = statusFrom(text)) return PavoAnswer{Kind::Status, *status};
    return std::nullopt;
}

std::string PavoAnswer::name() const {
    switch (kind) {
    case Kind::Picture:
        return "picture";
    case Kind::Html:
        return "html";
    case Kind::NoClicks:
        return "no-clicks";
    case Kind::NoMarketId:
        return "no-market-id";
    case Kind::NotJSON:
        return "not-json";
    case Kind::Slow:
        return "slow";
    case Kind::Drop:
        return "drop";
    case Kind::Status:
        break;
    }
    // Status answers are named by their number, so a 404 is recorded as "404".
    return std::to_string(status);
}

// A request to the ad server, taken apart.
struct PavoServer::Route {
    enum class Kind { Session, Install, Fetch, Click, ClickRedirect, Creative, Unknown };
    Kind kind = Kind::Unknown;
    std::string appId;
    std::optional<std::string> placement;
    const Unit* unit = nullptr;
    const SandboxProduct* product = nullptr; // clicks and creatives; null for close.png
    std::string file;                        // creatives

    // Every path that is not recognized leaves kind Unknown, including ones with a known prefix
    // but a bad unit, product or file.
    static Route of(std::string_view path) {
        std::vector<std::string_view> parts = segments(path);
        Route route;
        auto is = [&](std::initializer_list<std::string_view> prefix) {
            return parts.size() >= prefix.size() &&
                   std::equal(prefix.begin(), prefix.end(), parts.begin());
        };
        // Requiring five parts leaves rest with at least one element, so rest.back() below is
        // defined.
        if (is({"api", "v4", "mobile_apps"}) && parts.size() >= 5) {
            route.appId = std::string(parts[3]);
            std::span<std::string_view> rest(parts.begin() + 4, parts.end());
            if (rest.size() == 1 && rest[0] == "sessions.json") {
                route.kind = Kind::Session;
            } else if (rest.size() == 1 && rest[0] == "install.json") {
                route.kind = Kind::Install;
            } else if (rest.back() == "fetch.json" && (rest.size() == 2 || rest.size() == 4)) {
                if (rest.size() == 4) {
                    // A four-part tail without the placements prefix returns a default Route,
                    // which is Unknown.
                    if (rest[0] != "placements") return {};
                    route.placement = std::string(rest[1]);
                }
                route.unit = unitFor(rest[rest.size() - 2]);
                if (route.unit) route.kind = Kind::Fetch;
            }
        } else if (is({"clicks"}) && (parts.size() == 3 || parts.size() == 4)) {
            route.unit = unitFor(parts[1]);
            route.product = findSandboxProduct(parts[2]);
            // The segment must equal the found product's slug exactly, not just lead to a product.
            bool valid = route.unit && route.product && parts[2] == route.product->slug;
            if (parts.size() == 4 && parts[3] != "redirect") valid = false;
            if (valid) route.kind = parts.size() == 3 ? Kind::Click : Kind::ClickRedirect;
        } else if (is({"creatives"}) && parts.size() == 2 && parts[1] == "close.png") {
            route.kind = Kind::Creative;
            route.file = "close.png";
        } else if (is({"creatives"}) && parts.size() == 3) {
            route.product = findSandboxProduct(parts[1]);
            if (route.product && parts[1] == route.product->slug) {
                route.kind = Kind::Creative;
                route.file = std::string(parts[2]);
            }
        }
        return route;
    }
};

// Both handlers capture this, so the servers must not call them after this object is gone; they
// are owned members.
PavoServer::PavoServer(std::vector<std::string> appIds, const SelfSignedCertificate& certificate,
                       std::shared_ptr<RequestLog> log)
    : appIds_(std::move(appIds)), log_(std::move(log)),
      ads_(std::make_unique<LocalHttpServer>(
          [this](const HttpRequest& request) { return handleAd(request); })),
      web_(std::make_unique<LocalHttpServer>(
          [this](const HttpRequest& request) { return handleWeb(request); }, &certificate)) {}

void PavoServer::setModes(PavoModes modes) {
    // Validated before the lock, so a bad product throws and leaves the current modes untouched.
    // An empty product means rotation.
    if (!modes.product.empty() && !findSandboxProduct(modes.product))
        throw std::invalid_argument("no sandbox product " + modes.product);
    std::lock_guard lock(mutex_);
    modes_ = std::move(modes);
}

// Returns a copy, so a request works with one consistent snapshot even if setModes runs meanwhile.
PavoModes PavoServer::modes() const {
    std::lock_guard lock(mutex_);
    return modes_;
}

std::vector<SandboxRecord> PavoServer::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t PavoServer::recordCount() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

void PavoServer::keep(SandboxRecord record) {
    // The log is written outside the lock and only when one was given; records_ always gets the
    // record.
    if (log_) log_->record(record, std::chrono::system_clock::now());
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

const SandboxProduct& PavoServer::nextProduct(const PavoModes& modes) {
    // A product named in the modes is always served. Otherwise the products rotate by adsShown_,
    // so three products give 0, 1, 2, 0, and so on.
    if (const SandboxProduct* chosen = findSandboxProduct(modes.product)) return *chosen;
    std::lock_guard lock(mutex_);
    auto products = sandboxProducts();
    return products[adsShown_++ % products.size()];
}

HttpResponse PavoServer::handleAd(const HttpRequest& request) {
    SandboxRecord record;
    record.server = "pavo";
    record.method = request.method;
    record.path = request.path();
    // Only the query string goes into parameters; the path is recorded without it.
    if (auto mark = request.target.find('?'); mark != std::string::npos)
        record.parameters = parseQuery(std::string_view(request.target).substr(mark + 1));
    PavoModes modes = this->modes();
    Route route = Route::of(record.path);

    HttpResponse response;
    switch (route.kind) {
    case Route::Kind::Session:
    case Route::Kind::Install:
        response = answerReport(request, route, record, modes);
        break;
    case Route::Kind::Fetch:
        response = answerFetch(request, route, record, modes);
        break;
    case Route::Kind::Click:
    case Route::Kind::ClickRedirect:
        response = answerClick(request, route, record);
        break;
    case Route::Kind::Creative:
        response = answerCreative(route, record);
        break;
    case Route::Kind::Unknown:
        record.problems.push_back("unknown path " + record.path);
        record.answer = "404";
        response = notFound();
        break;
    }
    // Every request is kept, unknown paths included, after its answer is built and before it is
    // sent.
    keep(std::move(record));
    return response;
}

std::optional<PavoAnswer> PavoServer::checkProfileRequest(const HttpRequest& request,
                                                          const Route& route, SandboxRecord& record,
                                                          const PavoModes& modes) const {
    // Profile problems are added even when the answer is decided by something else, so the record
    // always shows them.
    checkPost(request, record);
    ProfileCheckResult profile = checkPavoProfile(request.body);
    record.body = std::move(profile.body);
    record.profileMatches = profile.problems.empty();
    record.problems.insert(record.problems.end(), profile.problems.begin(), profile.problems.end());
    // An unknown app id wins over the Refuse mode: the answer is 404 whatever the profile.
    if (std::ranges::find(appIds_, route.appId) == appIds_.end()) {
        record.problems.push_back("unknown app id " + route.appId);
        return PavoAnswer{PavoAnswer::Kind::Status, 404};
    }
    if (!record.verified() && modes.profile == ProfileCheck::Refuse)
        return PavoAnswer{PavoAnswer::Kind::Status, 500};
    // nullopt means nothing overrides, and the caller uses its own mode.
    return std::nullopt;
}

HttpResponse PavoServer::answerReport(const HttpRequest& request, const Route& route,
                                      SandboxRecord& record, const PavoModes& modes) {
    PavoAnswer answer =
        checkProfileRequest(request, route, record, modes)
            .value_or(route.kind == Route::Kind::Session ? modes.session : modes.install);
    record.answer = answer.name();

    HttpResponse response;
    switch (answer.kind) {
    case PavoAnswer::Kind::Drop:
        // The connection is closed without any reply, for testing how clients handle a lost
        // request.
        response.dropWithoutAnswer = true;
        break;
    case PavoAnswer::Kind::Slow:
        // A slow report still succeeds. Only modes.delay holds back the reply.
        response = jsonResponse(200, "{}");
        response.delayBeforeAnswer = modes.delay;
        break;
    default:
        response = statusResponse(answer.status, true);
    }
    return response;
}

HttpResponse PavoServer::answerFetch(const HttpRequest& request, const Route& route,
                                     SandboxRecord& record, const PavoModes& modes) {
    using Kind = PavoAnswer::Kind;
    std::optional<PavoAnswer> overriding = checkProfileRequest(request, route, record, modes);
    const Value* testing = record.body ? record.body->find("testing") : nullptr;
    const Value* response = testing ? testing->find("response") : nullptr;
    PavoAnswer answer = modes.fetch;
    // Precedence: the profile or app-id override, then a placement named like a fetch answer, then
    // testing.response "without_ads", then modes.fetch. A placement "no-clicks" serves an ad
    // without its clicks link.
    if (overriding)
        answer = *overriding;
    else if (auto placed = PavoAnswer::forFetch(route.placement.value_or("")))
        answer = *placed;
    else if (response && response->asString() == "without_ads")
        answer = {Kind::Status, 204}; // a device in this testing mode is told there are none
    bool ad = answer.kind == Kind::Picture || answer.kind == Kind::Html;
    // Ad answers are recorded as "200"; a slow ad is recorded as "slow".
    record.answer = ad ? "200" : answer.name();

    HttpResponse reply;
    switch (answer.kind) {
    case Kind::Drop:
        reply.dropWithoutAnswer = true;
        return reply;
    case Kind::NotJSON:
        // A 200 whose body is HTML, for testing a client that expects JSON.
        return file("<html><body>Service temporarily unavailable</body></html>\n",
                    "text/html; charset=utf-8");
    case Kind::Status:
        return statusResponse(answer.status, false);
    default:
        break;
    }
    // A product is taken from the rotation only when an ad is actually built, so drops and
    // statuses do not advance it.
    const SandboxProduct& product = nextProduct(modes);
    reply = jsonResponse(200, adBody(*route.unit,
                                     answer.kind == Kind::Slow ? Kind::Picture : answer.kind,
                                     product, linkBase(request, adURL())));
    if (answer.kind == Kind::Slow) reply.delayBeforeAnswer = modes.delay;
    return reply;
}

HttpResponse PavoServer::answerClick(const HttpRequest& request, const Route& route,
                                     SandboxRecord& record) {
    std::string base = linkBase(request, adURL());
    std::string location;
    // Click sends a 302 to its own redirect path, and that path sends a 302 to the store, so a
    // client following redirects makes two hops.
    if (route.kind == Route::Kind::Click) {
        // The click is reported with a POST of an empty body; its redirects come as GETs.
        checkPost(request, record);
        if (!request.body.empty()) record.problems.push_back("click body is not empty");
        location = base + "/clicks/" + std::string(route.unit->segment) + "/" +
                   std::string(route.product->slug) + "/redirect";
    } else {
        // Route::of has already checked the unit and product, so both are non-null on either click
        // route.
        location = route.product->storeURL();
    }
    record.answer = "302";
    return HttpResponse::redirect(302, location);
}

HttpResponse PavoServer::answerCreative(const Route& route, SandboxRecord& record) {
    record.answer = "200";
    // A null product means the shared close.png route.
    if (!route.product) return file(AdCreatives::closeButton(), "image/png");
    const SandboxProduct& product = *route.product;
    if (route.file == "fullscreen.png")
        return file(AdCreatives::fullscreenPicture(product), "image/png");
    if (route.file == "banner.png") return file(AdCreatives::bannerPicture(product), "image/png");
    if (route.file == "icon.png") return file(AdCreatives::icon(product), "image/png");
    if (route.file == "fullscreen.html")
        return file(AdCreatives::fullscreenPage(product), "text/html; charset=utf-8");
    if (route.file == "banner.html")
        return file(AdCreatives::bannerPage(product), "text/html; charset=utf-8");
    // The product is known but not the file name, so this path also ends in a 404.
    record.problems.push_back("unknown path " + record.path);
    record.answer = "404";
    return notFound();
}

HttpResponse PavoServer::handleWeb(const HttpRequest& request) {
    SandboxRecord record;
    record.method = request.method;
    record.path = request.path();
    std::vector<std::string_view> parts = segments(record.path);
    // Paths under app are recorded as the store and everything else as pavo-web, so the records
    // tell store visits apart.
    record.server = !parts.empty() && parts[0] == "app" ? "store" : "pavo-web";

    // The default is a 404, replaced only by the three matches below.
    HttpResponse response = notFound();
    record.answer = "404";
    const SandboxProduct* product =
        parts.size() == 3 && parts[0] == "app" ? findSandboxProduct(parts[1]) : nullptr;
    if (parts.empty()) {
        response = file(AdCreatives::networkPage(), "text/html; charset=utf-8");
        record.answer = "200";
    } else if (product && parts[1] == product->slug &&
               parts[2] == "id" + std::string(product->itemIdentifier)) {
        response = file(AdCreatives::storePage(*product), "text/html; charset=utf-8");
        record.answer = "200";
    } else if (product && parts[1] == product->slug && parts[2] == "icon.png") {
        response = file(AdCreatives::icon(*product), "image/png");
        record.answer = "200";
    } else {
        record.problems.push_back("unknown path " + record.path);
    }
    keep(std::move(record));
    return response;
}

} // namespace quillet::sandbox
