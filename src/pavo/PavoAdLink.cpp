/*
 * Runs an ad link from fetch to store. loadAd starts a fetch through the ad object's fetcher, and
 * update takes the click URL and store item from the answer, then opens the store if an opening
 * was asked for meanwhile. openITunes hands both to a new store handler. The loading_ and
 * shouldOpen_ flags tie these steps together, and a failure resets both and drops the fetcher.
 */
#include "pavo/PavoAdLink.h"

#include "pavo/PavoLog.h"
#include "pavo/PavoStoreHandler.h"

#include <charconv>

namespace quillet {

namespace {

// The store item identifier of a "market_id": its decimal digits as a number; nullopt for a
// text that is not one (the store then opens by address).
std::optional<std::int64_t> itemIdentifier(const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus, so it is refused here; "12a" fails the end check, and a
    // value beyond int64 fails the error check.
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::shared_ptr<PavoAdLink>
PavoAdLink::initAdLinkWithFetchURL(std::optional<std::string> fetchURL) {
    // Plain new is used because the constructor is private and make_shared could not reach it.
    return std::shared_ptr<PavoAdLink>(new PavoAdLink(std::move(fetchURL)));
}

void PavoAdLink::loadAd() {
    if (!fetchURL()) {
        didFailWithString("Invalid fetch URL");
        return;
    }
    pavoLog("Requesting adlink data.");
    // The log line comes before this check, so a repeated request is logged but does not start a
    // second fetch.
    if (loading_) return;
    loading_ = true;
    fetcher()->fetch(*fetchURL());
}

void PavoAdLink::update(const Dictionary& response) {
    pavoLog("Updating adlink data.");
    auto links = pavoAdLinks(response, PavoAdUnitAdLink, {"clicks", "market_id"});
    if (auto clicks = links.find("clicks"); clicks != links.end()) {
        clickURL_ = clicks->second;
        pavoAdDidReceive();
    }
    if (auto market = links.find("market_id"); market != links.end()) storeItemId_ = market->second;
    loading_ = false;
    // exchange clears the pending flag as it reads it, so one opening gives one store request.
    if (shouldOpen_.exchange(false)) openITunes();
    // The content has arrived, so the fetcher is dropped; the next loadAd makes a new one.
    setFetcher(nullptr);
}

void PavoAdLink::openLink() {
    pavoUserClickedInTheAd();
    if (clickURL_) {
        openITunes();
        return;
    }
    // Set before loading, so that a load that fails at once leaves no opening pending.
    shouldOpen_ = true;
    loadAd();
}

void PavoAdLink::openITunes() {
    if (!clickURL_) return;
    auto handler = PavoStoreHandler::initWithClickURL(*clickURL_);
    handler->setDelegate(shared_from_this());
    if (storeItemId_) handler->setITunesItemId(itemIdentifier(*storeItemId_));
    handler->openStore();
    setStore(handler);
    pavoUserClickedInTheAd();
}

void PavoAdLink::pavoAdDidReceive() {
    if (auto delegate = delegate_.lock()) delegate->pavoAdDidReceive();
}

void PavoAdLink::pavoAdDisplayed() {
    if (auto delegate = delegate_.lock()) delegate->pavoAdDisplayed();
}

void PavoAdLink::pavoUserClickedInTheAd() {
    if (auto delegate = delegate_.lock()) delegate->pavoUserClickedInTheAd();
}

void PavoAdLink::pavoUserClosedTheAd() {
    if (auto delegate = delegate_.lock()) delegate->pavoUserClosedTheAd();
}

void PavoAdLink::pavoAdDidFailWithError(const Error& error) {
    pavoLog(pavoFailureText(error));
    if (auto delegate = delegate_.lock()) delegate->pavoAdDidFailWithError(error);
    // Cleared after the delegate has been told, so a later loadAd or openLink starts afresh.
    loading_ = false;
    shouldOpen_ = false;
    setFetcher(nullptr);
}

} // namespace quillet
