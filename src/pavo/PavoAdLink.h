#pragma once

#include "pavo/PavoAdObject.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace quillet {

// An ad link: an invisible ad that, when opened, takes the user to the store page of an
// advertised app. It fetches its "anchor" (one fetch at a time); opened before its content
// arrived, it opens the store as soon as the content comes. The user's click is reported when
// the link is opened and again when the store request starts. Made in shared pointers through
// initAdLinkWithFetchURL; main thread only.
class PavoAdLink final : public PavoAdObject, public std::enable_shared_from_this<PavoAdLink> {
public:
    static std::shared_ptr<PavoAdLink> initAdLinkWithFetchURL(std::optional<std::string> fetchURL);

    // True once a response named the click URL.
    bool isLoaded() const override { return clickURL_.has_value(); }
    void loadAd();
    void openLink();
    void openITunes();
    void update(const Dictionary& response) override;

    std::shared_ptr<PavoAdsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PavoAdsDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<std::string>& clickURL() const { return clickURL_; }
    const std::optional<std::string>& storeItemId() const { return storeItemId_; }
    bool loading() const { return loading_; }
    bool shouldOpen() const { return shouldOpen_; }

    // Forwarded to the delegate.
    void pavoAdDidReceive() override;
    void pavoAdDisplayed() override;
    void pavoUserClickedInTheAd() override;
    void pavoUserClosedTheAd() override;
    // From the fetcher, the store handler or the link itself: logged, forwarded, and the link
    // stops loading and gives up a pending opening.
    void pavoAdDidFailWithError(const Error& error) override;

protected:
    std::shared_ptr<PavoAdObject> selfPointer() override { return shared_from_this(); }

private:
    explicit PavoAdLink(std::optional<std::string> fetchURL) : PavoAdObject(std::move(fetchURL)) {}

    std::atomic<bool> shouldOpen_ = false;
    std::atomic<bool> loading_ = false;
    std::optional<std::string> clickURL_;
    std::optional<std::string> storeItemId_;
    std::weak_ptr<PavoAdsDelegate> delegate_;
};

} // namespace quillet
