/*
 * Shared setup for the ad-client tests: resets the ad, session and download singletons and starts
 * a local HTTP server. The server's handler can be swapped with answer(), and the ad and store
 * hosts on port 80 are routed to it. It also points the session at the test addresses, forces
 * Wi-Fi and shows a key window. TearDown runs queued main-thread tasks before resetting, then
 * drops the window and the server before the base fixture tears down.
 */
#include "PavoFixture.h"

#include "pavo/PavoAds.h"
#include "pavo/PavoDownloadManager.h"
#include "pavo/PavoSessionManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPSettings.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/ui/Screen.h"

namespace quillet::testing {

void PavoFixture::SetUp() {
    DeviceFixture::SetUp();
    resetAdClient();
    // Clears any handler left from before; with no handler the server answers "{}".
    answer(nullptr);
    server = std::make_unique<TestHttpServer>([this](const HttpRequest& request) {
        // The handler is copied under the lock and called outside it, so answer() can replace it
        // during a call and a handler that blocks never holds the lock.
        std::function<HttpResponse(const HttpRequest&)> handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        return handler ? handler(request) : HttpResponse::text("{}");
    });
    auto& settings = HTTPSettings::shared();
    settings.mapHost("ads.pavo.example", 80, "127.0.0.1", server->port());
    settings.mapHost("store.pavo.example", 80, "127.0.0.1", server->port());
    PavoSessionManager::setServerAddresses(kBaseURL, kWebAddress);
    ReachabilityService::setNetworkOverride(NetworkOverride::WiFi);
    mainWindow = std::make_shared<Window>(Screen::mainBounds());
    mainWindow->makeKeyAndVisible();
}

void PavoFixture::TearDown() {
    // Runs last tasks while the singletons and server still exist, before they are reset.
    RunLoop::main().drainTasks();
    resetAdClient();
    mainWindow.reset();
    server.reset();
    DeviceFixture::TearDown();
}

void PavoFixture::resetAdClient() {
    PavoAds::sharedObject().resetForTesting();
    PavoSessionManager::sharedManager().resetForTesting();
    PavoDownloadManager::sharedManager().resetForTesting();
}

void PavoFixture::answer(std::function<HttpResponse(const HttpRequest&)> handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

HttpResponse PavoFixture::dropped() {
    HttpResponse response;
    response.dropWithoutAnswer = true;
    return response;
}

std::vector<std::string> PavoFixture::requestLines() const {
    std::vector<std::string> lines;
    for (const HttpRequest& request : server->requests())
        lines.push_back(request.method + " " + request.path());
    return lines;
}

// The count includes every request the server has seen, the session's startup requests among them.
bool PavoFixture::waitForRequests(std::size_t count) {
    return waitFor([&] { return server->requestCount() >= count; });
}

bool PavoFixture::waitFor(const std::function<bool()>& done) {
    return RunLoop::main().waitFor(done);
}

} // namespace quillet::testing
