#pragma once

#include "sandbox/LocalHttpServer.h"
#include "sandbox/RequestLog.h"
#include "sandbox/SandboxProducts.h"
#include "sandbox/SandboxServer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::sandbox {

// The ad network's hosts as the ad client names them: the ad server (plain HTTP) and the
// network's web site (HTTPS).
inline constexpr std::string_view kPavoAdHost = "ads.pavo.example";
inline constexpr std::string_view kPavoWebHost = "www.pavo.example";

// How the ad server answers one kind of request.
struct PavoAnswer {
    enum class Kind {
        Picture,    // 200 with an ad; fullscreens and banners show pictures
        Html,       // 200 with an ad; fullscreens and banners show an HTML page
        NoClicks,   // 200 with an ad without its "clicks" link
        NoMarketId, // 200 with an ad without its "market_id" link
        NotJSON,    // 200 with a body that is not JSON
        Status,     // `status`: no body for 204, "{}" for other reports' 2xx, else a JSON error
        Slow,       // what 200 answers, after the delay of the modes
        Drop,       // the connection closes without an answer
    };
    Kind kind = Kind::Status;
    int status = 200;

    // For fetches: "picture", "html", "no-clicks", "no-market-id", "not-json", "slow", "drop"
    // or a status code from 200 to 599 outside 3xx ("200" is "picture"). Nullopt otherwise.
    static std::optional<PavoAnswer> forFetch(std::string_view text);
    // For session and install reports: a status code from 200 to 599 outside 3xx, "slow" or
    // "drop".
    static std::optional<PavoAnswer> forReport(std::string_view text);
    // The text that names this answer in the request log ("200", "slow", "not-json", ...).
    std::string name() const;
};

// What the ad server does with a request whose device profile does not match: record it and
// answer as the modes say, or refuse it with 500 (the protocol's "wrong JSON").
enum class ProfileCheck { Record, Refuse };

// The ad server's answer modes; the defaults are a working ad network.
struct PavoModes {
    PavoAnswer session{PavoAnswer::Kind::Status, 200};
    PavoAnswer install{PavoAnswer::Kind::Status, 200};
    PavoAnswer fetch{PavoAnswer::Kind::Picture, 200};
    // The item identifier of the product every ad advertises; empty: the products in turn.
    std::string product;
    ProfileCheck profile = ProfileCheck::Record;
    // How long a slow answer waits: past the client's 5-second time-out.
    Duration delay = std::chrono::seconds(8);
};

// The sandbox of the ad network, on 127.0.0.1: the ad server over plain HTTP (session and
// install reports, ad fetches for the five units with and without placements, clicks that
// redirect twice and then to the store, the ads' pictures and pages) and, over TLS, the
// network's web site and the store's product pages.
//
// Placement IDs that name a fetch answer ("204", "404", "409", "422", "500", "not-json",
// "slow", "drop", "html", ...) answer that way; other fetches of a device in the testing mode
// "without_ads" answer 204; all others answer as the modes' `fetch`. An application ID the server
// does not know is answered 404. Every request is checked (reports and fetches: POST, content type
// application/json, a device profile as body; clicks: an empty body) and recorded in memory and in
// the request log.
//
// Handlers run on the servers' connection threads; every member is safe from any thread.
class PavoServer {
public:
    PavoServer(std::vector<std::string> appIds, const SelfSignedCertificate& certificate,
               std::shared_ptr<RequestLog> log);

    void setModes(PavoModes modes);
    PavoModes modes() const;

    int adPort() const { return ads_->port(); }
    int webPort() const { return web_->port(); }
    std::string adURL(std::string_view path = "/") const { return ads_->url(path); }
    std::string webURL(std::string_view path = "/") const { return web_->url(path); }

    std::vector<SandboxRecord> records() const;
    std::size_t recordCount() const;

private:
    struct Route;

    HttpResponse handleAd(const HttpRequest& request);
    HttpResponse handleWeb(const HttpRequest& request);
    // Checks a report's or a fetch's request and its device profile; answers what overrides
    // the modes (404 for an unknown application, 500 for a mismatch when profiles are refused).
    std::optional<PavoAnswer> checkProfileRequest(const HttpRequest& request, const Route& route,
                                                  SandboxRecord& record,
                                                  const PavoModes& modes) const;
    HttpResponse answerReport(const HttpRequest& request, const Route& route, SandboxRecord& record,
                              const PavoModes& modes);
    HttpResponse answerFetch(const HttpRequest& request, const Route& route, SandboxRecord& record,
                             const PavoModes& modes);
    HttpResponse answerClick(const HttpRequest& request, const Route& route, SandboxRecord& record);
    HttpResponse answerCreative(const Route& route, SandboxRecord& record);
    // The next product an ad shows.
    const SandboxProduct& nextProduct(const PavoModes& modes);
    void keep(SandboxRecord record);

    std::vector<std::string> appIds_;
    std::shared_ptr<RequestLog> log_;
    mutable std::mutex mutex_;
    PavoModes modes_;
    std::size_t adsShown_ = 0;
    std::vector<SandboxRecord> records_;
    // Last: they stop before the rest goes.
    std::unique_ptr<LocalHttpServer> ads_;
    std::unique_ptr<LocalHttpServer> web_;
};

} // namespace quillet::sandbox
