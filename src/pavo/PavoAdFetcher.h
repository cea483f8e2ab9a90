#pragma once

#include "pavo/PavoAdsDelegate.h"
#include "pavo/PavoDeviceInfo.h"
#include "pavo/PavoPoster.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// What an ad object does with the content a fetch brought.
class PavoAdvertisement {
public:
    virtual ~PavoAdvertisement() = default;
    // The decoded answer of the ad server (a JSON object).
    virtual void update(const Dictionary& response) = 0;
    virtual void show() {}
    virtual bool isLoaded() const { return false; }
};

// Fetches an ad's content: POSTs the device profile to the ad's fetch URL, turns the HTTP
// status into a message (a failure for every status but 200), decodes the answer and hands it
// to the advertisement's update. Failures go to the delegate's pavoAdDidFailWithError. For
// every ad object, delegate and advertisement are the ad object itself.
//
// Ownership: the fetcher refers to its delegate and advertisement weakly, and holds them
// strongly only while one of its requests runs (from the post until the request has ended and
// its last callback returned). So a running fetch keeps its ad object alive when the ad
// object's creator let go of it, and no ad object outlives the end of its fetch because of
// the fetcher. Main thread only.
class PavoAdFetcher final : public PavoPoster {
public:
    PavoAdFetcher(std::weak_ptr<PavoAdsDelegate> delegate,
                  std::weak_ptr<PavoAdvertisement> advertisement);

    // POSTs the current JSON text of the fetcher's device profile to `url`.
    void fetch(const std::string& url);
    // Refuses to send without a session unless the application runs in release mode.
    void postToUrl(const std::string& body, const std::string& url) override;

    std::shared_ptr<PavoAdsDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<PavoAdvertisement> advertisement() const { return advertisement_.lock(); }
    // Clearing either also ends the fetcher's hold on it.
    void setDelegate(std::weak_ptr<PavoAdsDelegate> delegate);
    void setAdvertisement(std::weak_ptr<PavoAdvertisement> advertisement);
    // Whether a request of the fetcher runs (and so holds its delegate and advertisement).
    bool isRunning() const { return running_; }

    // The message for an answer's status, "%d" filled with the status.
    static std::string messageForStatus(int status);

    void connectionDidReceiveResponse(URLConnection& connection,
                                      const URLResponse& response) override;
    void connectionDidFinishLoading(URLConnection& connection) override;
    void connectionDidFailWithError(URLConnection& connection, const Error& error) override;
    // Tells the delegate.
    void didFailWithError(const Error& error) override;

private:
    void hold();
    void release();

    std::weak_ptr<PavoAdsDelegate> delegate_;
    std::weak_ptr<PavoAdvertisement> advertisement_;
    // Set while a request runs.
    bool running_ = false;
    std::shared_ptr<PavoAdsDelegate> heldDelegate_;
    std::shared_ptr<PavoAdvertisement> heldAdvertisement_;
    PavoDeviceInfo deviceInfo_;
};

// The links of an ad in the server's answer: for the unit's member ("anchor", "banners" (its
// first element), "fullscreen" or "pop_up"), the "href" of each link of its "links" array by
// "rel", for the roles asked for; where a role comes more than once the last one wins. A member
// of an unexpected JSON type (a unit member that is not an object, "links" that is not an
// array, a link that is not an object, a "rel" or "href" that is not text) reads as missing.
std::map<std::string, std::string, std::less<>>
pavoAdLinks(const Dictionary& response, PavoAdUnit unit,
            std::initializer_list<std::string_view> roles);
// The unit's member as an object, read as pavoAdLinks reads it; null when missing.
const Dictionary* pavoAdUnitObject(const Dictionary& response, PavoAdUnit unit);

} // namespace quillet
