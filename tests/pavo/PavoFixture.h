#pragma once

#include "pavo/PavoAdsDelegate.h"
#include "platform/ui/Window.h"
#include "support/DeviceFixture.h"
#include "support/TestHttpServer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::testing {

inline constexpr const char* kAppID = "4f2a9c1e7b3d8a6f0c5e2b9d";
inline constexpr const char* kBaseURL = "http://ads.pavo.example";
inline constexpr const char* kWebAddress = "https://www.pavo.example";

// What an ad client delegate heard, in order ("receive", "fail <domain>", "clicked", ...).
class RecordingDelegate : public PavoAdsDelegate {
public:
    void pavoAdDidReceive() override { calls.push_back("receive"); }
    void pavoAdDidFailWithError(const Error& error) override {
        calls.push_back("fail " + error.domain);
        errors.push_back(error);
    }
    void pavoAdDisplayed() override { calls.push_back("displayed"); }
    void pavoUserClickedInTheAd() override { calls.push_back("clicked"); }
    void pavoUserClosedTheAd() override { calls.push_back("closed"); }
    void installDidReceive() override { calls.push_back("install received"); }
    void installDidFail() override { calls.push_back("install failed"); }

    std::vector<std::string> calls;
    std::vector<Error> errors;
};

// A device with a fresh ad client and an ad server on 127.0.0.1 that answers for the ad
// client's hosts (ads.pavo.example and store.pavo.example, port 80), a Wi-Fi network, an empty
// store with its sheet available and a key main window.
class PavoFixture : public DeviceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The ad server answers every request with `handler` (on the server's threads); by
    // default 200 with "{}".
    void answer(std::function<HttpResponse(const HttpRequest&)> handler);
    // An answer that closes the connection without a word.
    static HttpResponse dropped();
    // Requests the server read so far, as "METHOD path".
    std::vector<std::string> requestLines() const;
    bool waitForRequests(std::size_t count);
    // Runs the main run loop until `done` holds (real time, for answers of the server).
    bool waitFor(const std::function<bool()>& done);

    // The ad client as a process that never started a session sees it.
    static void resetAdClient();

    std::unique_ptr<TestHttpServer> server;
    std::shared_ptr<Window> mainWindow;

private:
    mutable std::mutex handlerMutex_;
    std::function<HttpResponse(const HttpRequest&)> handler_;
};

} // namespace quillet::testing
