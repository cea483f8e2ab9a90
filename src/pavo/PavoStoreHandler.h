#pragma once

#include "pavo/PavoAdsDelegate.h"
#include "pavo/PavoPoster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillet {

class PavoStoreController;

// Posted through the default notification center (object: the store handler) when a store
// handler opens the in-app store sheet.
inline constexpr const char* kPavoStoreHandlerDidOpenStoreNotification =
    "PavoStoreHandlerDidOpenStoreNotification";

// Opens the store for a tapped ad: reports the click with a POST to the ad's click URL, follows
// the server's redirects (the URL of the last request sent is the advertised app's store
// address) and then shows the app in the platform's in-app store sheet when the device offers
// one and the ad named the app's store item, or else has the platform open the store address.
// Failures go to the delegate (the ad object, not owned). The completion action runs once, when
// the handler finished without a failure. Made in shared pointers; its request keeps it alive.
// Main thread only.
class PavoStoreHandler final : public PavoPoster {
public:
    static std::shared_ptr<PavoStoreHandler> initWithClickURL(std::string clickURL);

    void openStore();

    std::shared_ptr<PavoAdsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PavoAdsDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<std::int64_t>& iTunesItemId() const { return iTunesItemId_; }
    void setITunesItemId(std::optional<std::int64_t> itemId) { iTunesItemId_ = itemId; }
    void setCompletionBlock(std::function<void()> block) { completionBlock_ = std::move(block); }
    // The body of the click request; empty when none is set, as no caller sets one.
    void setPostData(std::optional<std::string> body) { postData_ = std::move(body); }
    const std::string& clickURL() const { return clickURL_; }
    // The URL of the last request sent: the end of the redirect chain.
    const std::optional<std::string>& iTunesURL() const { return iTunesURL_; }
    PavoStoreController* storeController() const { return storeController_.get(); }

    std::optional<URLRequest>
    connectionWillSendRequestRedirectResponse(URLConnection& connection, const URLRequest& request,
                                              const URLResponse* redirectResponse) override;
    void connectionDidReceiveResponse(URLConnection& connection,
                                      const URLResponse& response) override;
    void connectionDidFinishLoading(URLConnection& connection) override;
    // Logs the failure, then tells the delegate.
    void didFailWithError(const Error& error) override;

private:
    explicit PavoStoreHandler(std::string clickURL) : clickURL_(std::move(clickURL)) {}
    void openInAppStore(std::int64_t itemId);

    std::optional<std::string> postData_;
    std::optional<std::int64_t> iTunesItemId_;
    std::shared_ptr<PavoStoreController> storeController_;
    std::string clickURL_;
    std::weak_ptr<PavoAdsDelegate> delegate_;
    std::optional<std::string> iTunesURL_;
    std::function<void()> completionBlock_;
};

} // namespace quillet
