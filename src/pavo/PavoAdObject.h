#pragma once

#include "pavo/PavoAdFetcher.h"
#include "pavo/PavoAdsDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace quillet {

class PavoStoreHandler;

// What every ad object shares: the fetch URL it was made with, the fetcher it gets its content
// through (made on first use, dropped once the content arrived or the fetch failed), the store
// handler of its last opening, and the client errors it makes of its own messages.
//
// Ad objects live in shared pointers. An ad object owns its fetcher and its store handler; the
// fetcher holds the ad object only while its request runs, and the store handler not at all.
// Main thread only.
class PavoAdObject : public PavoAdsDelegate, public PavoAdvertisement {
public:
    // Absent when the ad was made before the session started.
    const std::optional<std::string>& fetchURL() const { return fetchURL_; }

    // The fetcher, made on first use with this ad object as delegate and advertisement.
    std::shared_ptr<PavoAdFetcher> fetcher();
    bool hasFetcher() const { return fetcher_ != nullptr; }
    // Replaces the fetcher (usually with none); the old one forgets this ad object.
    void setFetcher(std::shared_ptr<PavoAdFetcher> fetcher);

    PavoStoreHandler* store() const { return store_.get(); }
    // Replaces the store handler; the old one forgets this ad object as its delegate.
    void setStore(std::shared_ptr<PavoStoreHandler> store);

    // Hands the client error for `message` to pavoAdDidFailWithError.
    void didFailWithString(const std::string& message);

protected:
    explicit PavoAdObject(std::optional<std::string> fetchURL) : fetchURL_(std::move(fetchURL)) {}
    ~PavoAdObject() override;
    // The shared pointer that owns this ad object.
    virtual std::shared_ptr<PavoAdObject> selfPointer() = 0;

private:
    const std::optional<std::string> fetchURL_;
    std::shared_ptr<PavoAdFetcher> fetcher_;
    std::shared_ptr<PavoStoreHandler> store_;
};

} // namespace quillet
