/*
 * Carries a tapped ad's click through to the store. openStore posts to the click URL. Every
 * request the connection sends, redirects included, is recorded, so the last one's URL is the
 * store address. A 204 answer reports that no ad is available and cancels. When loading finishes,
 * the handler opens the in-app sheet through a PavoStoreController it keeps, or hands the address
 * to the platform.
 */
#include "pavo/PavoStoreHandler.h"

#include "pavo/PavoLog.h"
#include "pavo/PavoStoreController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreProductViewController.h"
#include "platform/ui/Application.h"

namespace quillet {

std::shared_ptr<PavoStoreHandler> PavoStoreHandler::initWithClickURL(std::string clickURL) {
    // The constructor is private, so the handler is made with new rather than make_shared.
    return std::shared_ptr<PavoStoreHandler>(new PavoStoreHandler(std::move(clickURL)));
}

void PavoStoreHandler::openStore() {
    pavoLog("Loading iTunes url.");
    // No body set means an empty body.
    postToUrl(postData_.value_or(""), clickURL_);
}

std::optional<URLRequest> PavoStoreHandler::connectionWillSendRequestRedirectResponse(
    URLConnection&, const URLRequest& request, const URLResponse*) {
    // Each request overwrites the last, and it is returned unchanged so the redirect goes ahead.
    iTunesURL_ = request.url();
    return request;
}

void PavoStoreHandler::connectionDidReceiveResponse(URLConnection& connection,
                                                    const URLResponse& response) {
    if (response.statusCode() == 204) {
        // The failure is reported before the connection is cancelled and before the base class
        // sees the response.
        didFailWithString("No Ads available for this device/country at this moment");
        connection.cancel();
    }
    PavoPoster::connectionDidReceiveResponse(connection, response);
}

void PavoStoreHandler::connectionDidFinishLoading(URLConnection&) {
    if (iTunesURL_) {
        pavoLog("Opening iTunes.");
        // The sheet needs both the platform's product sheet class and an item ID from the ad;
        // otherwise the store address goes to the platform.
        if (StoreServices::classNamed(StoreServices::kProductSheetClassName) && iTunesItemId_)
            openInAppStore(*iTunesItemId_);
        else
            Application::shared().openURL(*iTunesURL_);
    } else {
        didFailWithString("No iTunes url");
    }
    // exchange empties the member first, so the completion runs at most once and is not held
    // afterwards.
    if (auto completion = std::exchange(completionBlock_, nullptr)) completion();
}

void PavoStoreHandler::openInAppStore(std::int64_t itemId) {
    // The handler keeps the controller for as long as the handler lives.
    storeController_ = std::make_shared<PavoStoreController>();
    storeController_->openStoreWithITunesItemId(itemId);
    NotificationCenter::defaultCenter().post(kPavoStoreHandlerDidOpenStoreNotification, this);
}

void PavoStoreHandler::didFailWithError(const Error& error) {
    PavoPoster::didFailWithError(error);
    // A delegate that is already gone is skipped silently.
    if (auto delegate = delegate_.lock()) delegate->pavoAdDidFailWithError(error);
}

} // namespace quillet
