#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/lifecycle/BackgroundTasks.h"
#include "platform/net/URLConnection.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace quillet {

// The Jovex connect client: reports the application and the device to the Jovex service with
// a signed connect request at start-up and at every later return to the foreground, a
// user-events request at every move to the background, and a publisher-user-id request on
// demand. The outcome of connect requests is posted as "JXC_Connect_Success" or
// "JXC_Connect_Failed" (no object) through the default notification center.
//
// A process-wide singleton, never destroyed; main thread only. Requests are started from
// tasks posted to the main run loop and answered there.
class JovexConnect final : public URLConnectionDelegate,
                           public std::enable_shared_from_this<JovexConnect> {
public:
    // What a request asks for; the type picks the base URL, path, method and connection slot.
    enum ConnectionType : int {
        Connect = 0,
        SecondaryConnect = 1,
        SetPublisherUserID = 2,
        AppsInstalled = 3,
        UserEvents = 4,
    };

    static constexpr const char* kLibraryVersion = "8.3.2";
    static constexpr Duration kTimeoutInterval = std::chrono::seconds(30);

    static JovexConnect& sharedJovexConnect();

    // The service's addresses: HTTPS URLs ending in "/". Set once at start-up, before the
    // first request.
    static void setBaseURLs(std::string primary, std::string secondary);

    // Starts the client: stores the identifier and key, resets the attempt count, sends a
    // connect request and follows the application into the background and foreground.
    static JovexConnect& requestJovexConnectSecretKey(const std::string& appID,
                                                      const std::string& secretKey);
    // A connect request whose "app_id" is `identifier`.
    static JovexConnect& actionComplete(const std::string& identifier);
    static void setUserID(const std::string& userID);
    static std::optional<std::string> getUserID();
    static std::optional<std::string> getAppID();
    static std::optional<std::string> getSecretKey();
    static void setPlugin(const std::string& plugin);
    static void setCurrencyMultiplier(float multiplier);
    static float getCurrencyMultiplier();

    // "key=value" pairs joined by "&", in the dictionary's order, values escaped, keys not;
    // the generic parameters when `dictionary` is null.
    static std::string createQueryStringFromDict(const Dictionary* dictionary);
    // Percent-encodes the UTF-8 bytes of everything but letters, digits and "-._~".
    static std::string createQueryStringFromString(std::string_view text);
    // SHA-256 over "appID:macID[:timestamp]:secretKey[:string]" as 64 lower-case hex digits.
    static std::string JXCSHA256CommonParamsWithTimeStampString(const std::string* timeStamp,
                                                                const std::string* string);
    static std::string JXCSHA256WithString(std::string_view text);
    // Whole seconds since 1970 on the main run loop's clock, as signed 32-bit decimal text.
    static std::string getTimeStamp();
    // Empties the shared URL cache and leaves it without capacity.
    static void clearCache();
    // The foreground and background handlers.
    static void deviceNotificationReceived();
    static void exitNotificationReceived();

    Dictionary genericParameters();
    void connectWithTypeWithParams(int type, const Dictionary& params);
    std::string getURLStringWithConnectionType(int type) const;
    void initiateConnectionWithConnectionTypeRequestStringParamsString(int type,
                                                                       const std::string& url,
                                                                       const std::string& query);
    void initConnectWithAppIDWithSecretKey(const std::string& appID, const std::string& secretKey);

    bool isInitialConnect() const { return isInitialConnect_; }
    int connectAttempts() const { return connectAttempts_; }
    BackgroundTasks::BackgroundTaskIdentifier backgroundTaskID() const { return backgroundTaskID_; }

    void connectionDidReceiveResponse(URLConnection& connection,
                                      const URLResponse& response) override;
    void connectionDidReceiveData(URLConnection& connection, const Bytes& data) override;
    void connectionDidFinishLoading(URLConnection& connection) override;
    void connectionDidFailWithError(URLConnection& connection, const Error& error) override;
    std::optional<CachedURLResponse>
    connectionWillCacheResponse(URLConnection& connection,
                                const CachedURLResponse& cachedResponse) override;

private:
    // A connection in flight and the status of its last answer.
    struct Slot {
        std::shared_ptr<URLConnection> connection;
        int statusCode = 0;
        bool holds(const URLConnection& c) const { return connection.get() == &c; }
    };

    JovexConnect() = default;
    Slot* slotFor(const URLConnection& connection);
    void startRequest(int type, const URLRequest& request);
    void endBackgroundTask();

    std::optional<std::string> appID_;
    std::optional<std::string> secretKey_;
    std::optional<std::string> userID_;
    std::optional<std::string> plugin_;
    float currencyMultiplier_ = 0;
    Bytes data_;
    int connectAttempts_ = 0;
    std::atomic<bool> isInitialConnect_ = false;
    Slot connectConnection_;
    Slot userIDConnection_;
    Slot SDKLessConnection_;
    Slot eventTrackingConnection_;
    BackgroundTasks::BackgroundTaskIdentifier backgroundTaskID_ =
        BackgroundTasks::kBackgroundTaskInvalid;
    std::string primaryBaseURL_;
    std::string secondaryBaseURL_;
    ObserverToken foregroundObserver_;
    ObserverToken backgroundObserver_;
};

} // namespace quillet
