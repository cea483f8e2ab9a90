/*
 * Implements the Jovex connect client around one never-destroyed instance that the static entry
 * points reach. A request starts as a parameter dictionary from genericParameters, carrying
 * device, app and signature fields. That dictionary becomes an escaped query string, is paired
 * with a URL chosen by connection type, and goes to a task posted on the main run loop. The task
 * opens a URLConnection in the slot for that type. Answers come back through the
 * URLConnectionDelegate callbacks, which find the slot by connection identity, record the status
 * and clear the slot. The connect slot drives the success and failure notifications and one retry.
 * User-events requests are sent as POST bodies under a background task that ends when they finish,
 * fail or expire.
 */
#include "jovex/JovexConnect.h"

#include "identity/HardwareIdentifiers.h"
#include "identity/SharedUDID.h"
#include "platform/crypto/Digest.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/TelephonyNetworkInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/lifecycle/ApplicationNotifications.h"
#include "platform/net/URLCache.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace quillet {

namespace {

constexpr const char* kConnectSuccess = "JXC_Connect_Success";
constexpr const char* kConnectFailed = "JXC_Connect_Failed";

// An absent text where the service's signed text expects one reads "(null)", as it always has.
std::string textOrNull(const std::optional<std::string>& text) {
    return text ? *text : std::string("(null)");
}

std::optional<std::string> presentText(std::string text) {
    // Empty text counts as absent, so an empty value is treated exactly like a missing one in
    // genericParameters.
    if (text.empty()) return std::nullopt;
    return text;
}

std::string queryValueText(const Value& value) {
    // Every other value type becomes empty text, so its key is still sent, with an empty value.
    switch (value.type()) {
    case ValueType::String:
        return std::string(value.asString());
    case ValueType::Integer:
    // Booleans go through asInt64 just as integers do, so they are sent as numbers.
    case ValueType::Boolean:
        return std::to_string(value.asInt64());
    case ValueType::UnsignedInteger:
        return std::to_string(value.asUInt64());
    case ValueType::Decimal:
        return value.asDecimal().toString();
    case ValueType::Real: {
        char text[32];
        // Seventeen significant digits let the text round-trip the double, e.g. 0.1 is sent as
        // "0.10000000000000001".
        std::snprintf(text, sizeof text, "%.17g", value.asDouble());
        return text;
    }
    default:
        return {};
    }
}

} // namespace

JovexConnect& JovexConnect::sharedJovexConnect() {
    // Owning the instance through a shared_ptr is what lets shared_from_this and weak_from_this
    // work in request tasks and connection delegates; leaking that shared_ptr keeps the instance
    // alive through static destruction.
    static auto* instance =
        new std::shared_ptr<JovexConnect>(new JovexConnect()); // never destroyed
    return **instance;
}

void JovexConnect::setBaseURLs(std::string primary, std::string secondary) {
    auto& self = sharedJovexConnect();
    self.primaryBaseURL_ = std::move(primary);
    self.secondaryBaseURL_ = std::move(secondary);
}

JovexConnect& JovexConnect::requestJovexConnectSecretKey(const std::string& appID,
                                                         const std::string& secretKey) {
    auto& self = sharedJovexConnect();
    self.initConnectWithAppIDWithSecretKey(appID, secretKey);
    // Each start sets the multiplier back to 1.0, overriding any earlier setCurrencyMultiplier.
    setCurrencyMultiplier(1.0f);
    if (!self.plugin_) self.plugin_ = "native";
    // Makes deviceNotificationReceived skip the first foreground notification after a start, since
    // this start has just sent a connect.
    self.isInitialConnect_ = true;
    // initConnectWithAppIDWithSecretKey must run first: without an app ID, genericParameters logs
    // its warning, and the fixed list stops at "app_id".
    self.connectWithTypeWithParams(Connect, self.genericParameters());
    // Each start replaces the observations, so one move sends one request however often the
    // client was started.
    auto& center = NotificationCenter::defaultCenter();
    self.foregroundObserver_.reset();
    self.backgroundObserver_.reset();
    self.foregroundObserver_ =
        center.observe(kApplicationWillEnterForegroundNotification,
                       [](const Notification&) { deviceNotificationReceived(); });
    self.backgroundObserver_ =
        center.observe(kApplicationDidEnterBackgroundNotification,
                       [](const Notification&) { exitNotificationReceived(); });
    return self;
}

JovexConnect& JovexConnect::actionComplete(const std::string& identifier) {
    auto& self = sharedJovexConnect();
    Dictionary params = self.genericParameters();
    // Only "app_id" changes; the verifier was already computed by genericParameters from the
    // stored app ID, not from `identifier`.
    params.set("app_id", Value(identifier));
    self.connectWithTypeWithParams(Connect, params);
    return self;
}

void JovexConnect::setUserID(const std::string& userID) {
    auto& self = sharedJovexConnect();
    // Stored before the parameters are built and read back through getUserID, so the request
    // always carries the new value.
    self.userID_ = userID;
    Dictionary params = self.genericParameters();
    params.set("publisher_user_id", Value(textOrNull(getUserID())));
    self.connectWithTypeWithParams(SetPublisherUserID, params);
}

std::optional<std::string> JovexConnect::getUserID() {
    return sharedJovexConnect().userID_;
}

std::optional<std::string> JovexConnect::getAppID() {
    return sharedJovexConnect().appID_;
}

std::optional<std::string> JovexConnect::getSecretKey() {
    return sharedJovexConnect().secretKey_;
}

void JovexConnect::setPlugin(const std::string& plugin) {
    sharedJovexConnect().plugin_ = plugin;
}

void JovexConnect::setCurrencyMultiplier(float multiplier) {
    sharedJovexConnect().currencyMultiplier_ = multiplier;
}

float JovexConnect::getCurrencyMultiplier() {
    return sharedJovexConnect().currencyMultiplier_;
}

std::string JovexConnect::createQueryStringFromDict(const Dictionary* dictionary) {
    // The generic parameters are built into a local that outlives the loop, and `dictionary` is
    // repointed at it.
    Dictionary generic;
    if (!dictionary) {
        generic = sharedJovexConnect().genericParameters();
        dictionary = &generic;
    }
    std::string query;
    for (const auto& [key, value] : *dictionary) {
        if (!query.empty()) query += '&';
        query += key + "=" + createQueryStringFromString(queryValueText(value));
    }
    return query;
}

std::string JovexConnect::createQueryStringFromString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    // Reading bytes as unsigned char keeps the shifts within kHex for bytes above 127: "é" (UTF-8
    // C3 A9) becomes "%C3%A9", and a space becomes "%20".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

std::string JovexConnect::JXCSHA256CommonParamsWithTimeStampString(const std::string* timeStamp,
                                                                   const std::string* string) {
    auto& self = sharedJovexConnect();
    // The MAC identifier stands in when no unique identifier is available; if both are absent the
    // device part reads "(null)".
    std::optional<std::string> device = JovexHardwareIdentifiers::getUniqueIdentifier();
    if (!device) device = JovexHardwareIdentifiers::getMACID();
    // Example: app ID "A", device "D", no timestamp, key "K" and string "2" give the signed text
    // "A:D:K:2".
    std::string text = textOrNull(self.appID_) + ":" + textOrNull(device);
    if (timeStamp) text += ":" + *timeStamp;
    text += ":" + textOrNull(self.secretKey_);
    if (string) text += ":" + *string;
    return JXCSHA256WithString(text);
}

std::string JovexConnect::JXCSHA256WithString(std::string_view text) {
    return Digest::sha256Hex(text);
}

std::string JovexConnect::getTimeStamp() {
    // Fractional seconds are dropped by truncation toward zero before the value is narrowed to 32
    // bits.
    auto seconds =
        static_cast<std::int64_t>(std::trunc(secondsSince1970(RunLoop::main().wallNow())));
    return std::to_string(static_cast<std::int32_t>(seconds));
}

void JovexConnect::clearCache() {
    URLCache& cache = URLCache::shared();
    cache.setMemoryCapacity(0);
    cache.removeAllCachedResponses();
}

void JovexConnect::deviceNotificationReceived() {
    auto& self = sharedJovexConnect();
    // exchange clears the flag and answers its old value in one step, so only one foreground
    // notification per start is skipped; each later one sends a connect.
    if (self.isInitialConnect_.exchange(false)) return;
    self.connectWithTypeWithParams(Connect, self.genericParameters());
}

void JovexConnect::exitNotificationReceived() {
    auto& self = sharedJovexConnect();
    Dictionary params = self.genericParameters();
    params.set("event_type_id", Value("2"));
    const std::string eventType = "2";
    // This replaces the generic verifier with one that has no timestamp and ends in ":2", the
    // event type.
    params.set("verifier", Value(JXCSHA256CommonParamsWithTimeStampString(nullptr, &eventType)));
    self.connectWithTypeWithParams(UserEvents, params);
}

Dictionary JovexConnect::genericParameters() {
    // A missing app ID only logs; the request is still built and sent.
    if (!appID_)
        logLine("requestJovexConnect:secretKey: must be called before any other Jovex methods!");
    // Defaulting here as well means "plugin" is never absent and so never ends the fixed list.
    if (!plugin_) plugin_ = "native";
    std::string timeStamp = getTimeStamp();
    std::vector<std::string> languages = DeviceFacts::preferredLanguages();
    // Takes the first preferred language, or the device language code when none are listed.
    std::string language = languages.empty() ? DeviceFacts::languageCode() : languages.front();
    char multiplier[64];
    // "%f" prints six decimals, so a multiplier of 1.0 is sent as "1.000000".
    std::snprintf(multiplier, sizeof multiplier, "%f", static_cast<double>(currencyMultiplier_));

    std::pair<const char*, std::optional<std::string>> fixed[] = {
        {"mac_address", JovexHardwareIdentifiers::getMACID()},
        {"sha1_mac_address", JovexHardwareIdentifiers::getSHA1MacAddress()},
        {"shared_udid", JXCSharedUDID::value()},
        {"shared_udid_count", std::to_string(JXCSharedUDID::getSharedUDIDSlotCount())},
        {"device_type", DeviceFacts::model()},
        {"os_version", DeviceFacts::systemVersion()},
        {"app_id", appID_},
        {"app_version", presentText(Bundle::main().infoString("CFBundleVersion"))},
        {"library_version", std::string(kLibraryVersion)},
        {"country_code", presentText(DeviceFacts::countryCode())},
        {"language_code", presentText(language)},
        {"timestamp", timeStamp},
        {"verifier", JXCSHA256CommonParamsWithTimeStampString(&timeStamp, nullptr)},
        {"display_multiplier", std::string(multiplier)},
        {"plugin", plugin_},
        {"sdk_type", std::string("connect")},
        {"platform", std::string("iOS")},
    };
    // Appending keeps the fixed order, which becomes the query order because
    // createQueryStringFromDict follows dictionary order.
    Dictionary params;
    // The fixed list ends at its first absent value.
    for (auto& [key, value] : fixed) {
        if (!value) break;
        params.append(key, Value(*value));
    }

    // The optional fields are skipped one by one when absent, so unlike the fixed list they never
    // cut off the keys after them.
    auto addIfPresent = [&params](const char* key, const std::optional<std::string>& value) {
        if (value) params.set(key, Value(*value));
    };
    addIfPresent("advertising_id", JovexHardwareIdentifiers::getAdvertisingIdentifier());
    addIfPresent("ad_tracking_enabled", JovexHardwareIdentifiers::isAdvertisingTrackingEnabled());
    if (std::optional<Carrier> carrier = TelephonyNetworkInfo::subscriberCellularProvider()) {
        // Carrier name and VoIP are sent only for a named carrier, while the three codes are each
        // added on their own.
        if (!carrier->carrierName.empty()) {
            params.set("carrier_name", Value(carrier->carrierName));
            params.set("allows_voip", Value(carrier->allowsVOIP ? "yes" : "no"));
        }
        addIfPresent("carrier_country_code", presentText(carrier->isoCountryCode));
        addIfPresent("mobile_country_code", presentText(carrier->mobileCountryCode));
        addIfPresent("mobile_network_code", presentText(carrier->mobileNetworkCode));
    }
    return params;
}

void JovexConnect::connectWithTypeWithParams(int type, const Dictionary& params) {
    // The URL and the query, including the timestamp and verifier, are fixed now; the request
    // itself starts later on the main run loop.
    initiateConnectionWithConnectionTypeRequestStringParamsString(
        type, getURLStringWithConnectionType(type), createQueryStringFromDict(&params));
}

std::string JovexConnect::getURLStringWithConnectionType(int type) const {
    switch (type) {
    case SecondaryConnect:
        return secondaryBaseURL_ + "connect";
    case SetPublisherUserID:
        return primaryBaseURL_ + "set_publisher_user_id";
    case AppsInstalled:
        return primaryBaseURL_ + "apps_installed";
    case UserEvents:
        return primaryBaseURL_ + "user_events";
    default:
        return primaryBaseURL_ + "connect";
    }
}

void JovexConnect::initiateConnectionWithConnectionTypeRequestStringParamsString(
    int type, const std::string& url, const std::string& query) {
    // The query rides in the URL, and the cache policy bypasses both local and remote caches.
    URLRequest request(url + "?" + query,
                       URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                       kTimeoutInterval);
    // Collected data are cleared when a request is queued, not when its connection starts.
    data_.clear();
    // The task copies the request, URL and query, and holds only a weak reference to the client.
    RunLoop::main().post([weak = weak_from_this(), type, request, url, query] {
        auto self = weak.lock();
        if (!self) return;
        if (type != UserEvents) {
            self->startRequest(type, request);
            return;
        }
        // For user events the request built above is replaced by a POST to the bare URL, with the
        // query as its body.
        URLRequest post(url, URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                        kTimeoutInterval);
        post.setHTTPMethod("POST");
        post.setHTTPBody(std::string_view(query));
        self->startRequest(type, post);
        // A task still held for an earlier user-events request is not left to expire.
        self->endBackgroundTask();
        // The background task lets the request run on after the app moves to the background; on
        // expiry its handler cancels the connection, clears the slot and ends the task.
        self->backgroundTaskID_ =
            BackgroundTasks::shared().beginBackgroundTaskWithExpirationHandler(
                [weak = std::weak_ptr<JovexConnect>(self)] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (auto& connection = self->eventTrackingConnection_.connection)
                        connection->cancel();
                    self->eventTrackingConnection_.connection.reset();
                    self->endBackgroundTask();
                });
    });
    // Counted at queue time for every type, so the count covers all requests since the last start.
    // Example: start (1), failure and retry (2), second failure posts "JXC_Connect_Failed"; a
    // setUserID in between uses up the retry.
    ++connectAttempts_;
}

void JovexConnect::initConnectWithAppIDWithSecretKey(const std::string& appID,
                                                     const std::string& secretKey) {
    appID_ = appID;
    secretKey_ = secretKey;
    connectAttempts_ = 0;
    // Cancelling and clearing the slot means answers from the old connect match no slot and are
    // ignored.
    if (connectConnection_.connection) connectConnection_.connection->cancel();
    connectConnection_ = Slot{};
}

void JovexConnect::startRequest(int type, const URLRequest& request) {
    // Every type not named here, SecondaryConnect included, shares the connect slot and is
    // answered as a connect.
    Slot& slot = type == SetPublisherUserID ? userIDConnection_
                 : type == AppsInstalled    ? SDKLessConnection_
                 : type == UserEvents       ? eventTrackingConnection_
                                            : connectConnection_;
    // The connection in flight in this slot is let go, not stopped: its answer is ignored.
    slot = Slot{URLConnection::connectionWithRequest(request, shared_from_this())};
}

void JovexConnect::endBackgroundTask() {
    // Calling it again after the task has ended does nothing.
    if (backgroundTaskID_ == BackgroundTasks::kBackgroundTaskInvalid) return;
    BackgroundTasks::shared().endBackgroundTask(backgroundTaskID_);
    backgroundTaskID_ = BackgroundTasks::kBackgroundTaskInvalid;
}

JovexConnect::Slot* JovexConnect::slotFor(const URLConnection& connection) {
    // Slots are matched by connection identity; a connection that has been let go matches none,
    // and its callbacks do nothing.
    for (Slot* slot :
         {&connectConnection_, &userIDConnection_, &SDKLessConnection_, &eventTrackingConnection_})
        if (slot->holds(connection)) return slot;
    return nullptr;
}

void JovexConnect::connectionDidReceiveResponse(URLConnection& connection,
                                                const URLResponse& response) {
    // Only the connect and user-events handlers read the recorded status.
    if (Slot* slot = slotFor(connection)) slot->statusCode = response.statusCode();
}

void JovexConnect::connectionDidReceiveData(URLConnection& connection, const Bytes& data) {
    // Only user-events bodies are collected; the bodies of other answers are dropped.
    if (eventTrackingConnection_.holds(connection))
        data_.insert(data_.end(), data.begin(), data.end());
}

void JovexConnect::connectionDidFinishLoading(URLConnection& connection) {
    if (connectConnection_.holds(connection)) {
        // Only HTTP 200 counts as success; any other status, such as 204, posts
        // "JXC_Connect_Failed".
        bool success = connectConnection_.statusCode == 200;
        connectConnection_ = Slot{};
        NotificationCenter::defaultCenter().post(success ? kConnectSuccess : kConnectFailed);
    } else if (userIDConnection_.holds(connection)) {
        userIDConnection_ = Slot{};
    } else if (SDKLessConnection_.holds(connection)) {
        SDKLessConnection_ = Slot{};
    } else if (eventTrackingConnection_.holds(connection)) {
        std::string body(data_.begin(), data_.end());
        // Logs the status and collected body, then ends the background task before clearing the
        // slot.
        logLine("eponse code: %d string: %s", eventTrackingConnection_.statusCode, body.c_str());
        endBackgroundTask();
        eventTrackingConnection_ = Slot{};
    }
}

void JovexConnect::connectionDidFailWithError(URLConnection& connection, const Error&) {
    if (connectConnection_.holds(connection)) {
        // The failed connection stays in its slot until the next connect request replaces it.
        if (connectAttempts_ >= 2)
            NotificationCenter::defaultCenter().post(kConnectFailed);
        else
            connectWithTypeWithParams(Connect, genericParameters());
    } else if (userIDConnection_.holds(connection)) {
        userIDConnection_ = Slot{};
    } else if (SDKLessConnection_.holds(connection)) {
        SDKLessConnection_ = Slot{};
    } else if (eventTrackingConnection_.holds(connection)) {
        endBackgroundTask();
        eventTrackingConnection_ = Slot{};
    }
}

std::optional<CachedURLResponse>
JovexConnect::connectionWillCacheResponse(URLConnection&, const CachedURLResponse&) {
    // Answering nullopt keeps every response out of the URL cache.
    return std::nullopt;
}

} // namespace quillet
