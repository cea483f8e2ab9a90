/*
 * Carries one ad fetch from request to content. postToUrl checks for a session, takes a strong
 * hold of the delegate and advertisement, and hands the POST to PavoPoster. The connection
 * callbacks then log the status, decode the body and pass it to the advertisement's update, and
 * release drops the hold once the request has ended either way. While a request runs, the setters
 * keep the hold in step with what they set. The two free functions read an ad unit's object and
 * its links out of the decoded answer.
 */
#include "pavo/PavoAdFetcher.h"

#include "pavo/PavoLog.h"
#include "pavo/PavoSessionManager.h"
#include "json/BCFCJSONDeserializer.h"

#include <algorithm>

namespace quillet {

PavoAdFetcher::PavoAdFetcher(std::weak_ptr<PavoAdsDelegate> delegate,
                             std::weak_ptr<PavoAdvertisement> advertisement)
    : delegate_(std::move(delegate)), advertisement_(std::move(advertisement)) {}

void PavoAdFetcher::fetch(const std::string& url) {
    postToUrl(deviceInfo_.toPavoJsonEntity(), url);
}

void PavoAdFetcher::postToUrl(const std::string& body, const std::string& url) {
    // Without a session the warning is always logged. Outside release mode the post is refused and
    // nothing is held; in release mode it goes ahead.
    if (!PavoSessionManager::sharedManager().started()) {
        const std::string warning =
            "WARNING: USING ADS WITHOUT STARTING A SESSION COULD PRODUCE UNPREDICTED BEHAVIOUR!";
        pavoLog(warning);
        if (!PavoDeviceInfo::isReleaseMode()) {
            didFailWithString(warning);
            return;
        }
    }
    // The hold is taken before posting, so the ad object stays alive for the callbacks even if its
    // creator lets go of it meanwhile.
    hold();
    PavoPoster::postToUrl(body, url);
}

void PavoAdFetcher::setDelegate(std::weak_ptr<PavoAdsDelegate> delegate) {
    delegate_ = std::move(delegate);
    // While a request runs the hold follows the new delegate; an empty pointer locks to null,
    // which ends the hold.
    heldDelegate_ = running_ ? delegate_.lock() : nullptr;
}

void PavoAdFetcher::setAdvertisement(std::weak_ptr<PavoAdvertisement> advertisement) {
    advertisement_ = std::move(advertisement);
    heldAdvertisement_ = running_ ? advertisement_.lock() : nullptr;
}

void PavoAdFetcher::hold() {
    running_ = true;
    heldDelegate_ = delegate_.lock();
    heldAdvertisement_ = advertisement_.lock();
}

void PavoAdFetcher::release() {
    // The ad object may go now (the open connection still holds the fetcher while this runs).
    running_ = false;
    heldDelegate_.reset();
    heldAdvertisement_.reset();
}

std::string PavoAdFetcher::messageForStatus(int status) {
    const char* format;
    switch (status) {
    case 200:
        format = "App successfully connected with Pavo servers (%d).";
        break;
    case 204:
        format = "No Ads available for this device/country at this moment. Is your App ID "
                 "paused? (%d).";
        break;
    case 404:
        format = "App not recognized due to invalid App Id or Placement Id (%d).";
        break;
    case 409:
        format = "App not recognized due to invalid Placement Id (%d).";
        break;
    case 422:
        format = "Device requirements not met (%d).";
        break;
    case 500:
        format = "App unsuccessfully registered due to wrong JSON (%d).";
        break;
    default:
        format = "An internet connection couldn't be established (%d).";
        break;
    }
    std::string message = format;
    // Every format has one "%d", so find always hits. For example, 404 gives "...Placement Id
    // (404).", and any status not listed, such as 503, gets the connection message.
    message.replace(message.find("%d"), 2, std::to_string(status));
    return message;
}

void PavoAdFetcher::connectionDidReceiveResponse(URLConnection& connection,
                                                 const URLResponse& response) {
    std::string message = messageForStatus(response.statusCode());
    pavoLog(message);
    // Every answer is logged. Any status but 200, including 204 with no ads, is reported as a
    // failure before the base class handles the response.
    if (response.statusCode() != 200) didFailWithString(message);
    PavoPoster::connectionDidReceiveResponse(connection, response);
}

void PavoAdFetcher::connectionDidFinishLoading(URLConnection& connection) {
    auto body = std::make_shared<const Bytes>(receivedData());
    Error error;
    std::optional<Dictionary> answer =
        BCFCJSONDeserializer::deserializer().deserializeAsDictionaryError(body, &error);
    // A body that does not decode is reported as a failure; a decoded answer goes to the
    // advertisement only if it still exists.
    if (!answer) {
        didFailWithString("Wrong server response.");
    } else if (auto advertisement = advertisement_.lock()) {
        advertisement->update(*answer);
    }
    // Released last, so the held ad object outlives its own update or failure handling, which may
    // drop its fetcher (PavoAdLink's update does).
    release();
}

void PavoAdFetcher::connectionDidFailWithError(URLConnection& connection, const Error& error) {
    // The base class handles the error first, while the delegate is still held; release follows.
    PavoPoster::connectionDidFailWithError(connection, error);
    release();
}

void PavoAdFetcher::didFailWithError(const Error& error) {
    // With the delegate gone, the failure is dropped.
    if (auto delegate = delegate_.lock()) delegate->pavoAdDidFailWithError(error);
}

const Dictionary* pavoAdUnitObject(const Dictionary& response, PavoAdUnit unit) {
    const char* member = nullptr;
    switch (unit) {
    // Ad links and buttons both read "anchor".
    case PavoAdUnitAdLink:
    case PavoAdUnitButton:
        member = "anchor";
        break;
    case PavoAdUnitBanner:
        member = "banners";
        break;
    case PavoAdUnitFullscreen:
        member = "fullscreen";
        break;
    case PavoAdUnitPopup:
        member = "pop_up";
        break;
    }
    // An enum value outside these cases leaves member null, and so the result is null.
    const Value* object = member ? response.find(member) : nullptr;
    if (object && unit == PavoAdUnitBanner)
        object =
            object->isArray() && !object->asArray().empty() ? &object->asArray().front() : nullptr;
    return object && object->isDictionary() ? &object->asDictionary() : nullptr;
}

std::map<std::string, std::string, std::less<>>
pavoAdLinks(const Dictionary& response, PavoAdUnit unit,
            std::initializer_list<std::string_view> roles) {
    // The std::less<> comparator lets callers look roles up by string_view without building a
    // string.
    std::map<std::string, std::string, std::less<>> found;
    const Dictionary* object = pavoAdUnitObject(response, unit);
    const Value* links = object ? object->find("links") : nullptr;
    if (!links || !links->isArray()) return found;
    for (const Value& link : links->asArray()) {
        const Value* rel = link.find("rel");
        const Value* href = link.find("href");
        if (!rel || !rel->isString() || !href || !href->isString()) continue;
        // A rel not among the roles is skipped, and a repeated rel overwrites:
        // [{"rel":"clicks","href":"a"},{"rel":"clicks","href":"b"}] gives clicks = "b".
        if (std::find(roles.begin(), roles.end(), rel->asString()) == roles.end()) continue;
        found[std::string(rel->asString())] = std::string(href->asString());
    }
    return found;
}

} // namespace quillet
