#pragma once

#include "platform/foundation/OperationQueue.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace quillet {

// The AR install tracker: each `initialize` queues one install report, an HTTP GET with the
// device's identifiers and keyed digests, sent on a serial background queue with a blocking
// request and written only to the developer log. The application's secret value is derived
// from four integers the caller gives; neither it nor they are sent.
//
// The singleton and its queue live for the process. `initialize`, `registerEngagement` and
// `configureUDID` are called on the main thread and return at once; the main thread never
// waits for the report server. The process-wide values are guarded by one lock, so a report
// reads one consistent set of them.
class ARAPI {
public:
    static constexpr const char* SDK_VERSION = "2.0";

    // The report server's address: an HTTP URL whose path is "/i.php". Set once at start-up,
    // before the first report.
    static void setReportURL(std::string url);

    // Stores the store identifier and the four key values, resets the action identifier to 0
    // and queues an install report.
    static ARAPI& initialize(std::int32_t appId, std::int32_t a, std::int32_t b, std::int32_t c,
                             std::int32_t d);
    // Sets the action identifier and sends an engagement report on a thread of its own (only
    // for identifiers of 1 or more); does nothing before the first `initialize`.
    static void registerEngagement(std::int32_t actionId);
    // true: the device's unique identifier names the device (the default); false: the digest of
    // its hardware address does.
    static void configureUDID(bool useUniqueIdentifier);
    static ARAPI* instanceARAPI();
    // The install report, sent now on the calling thread (never the main thread) and waited
    // for; does nothing before the singleton exists.
    static void reportAppInstalledToTracker();

    // S = C × (A + B) + D in 32-bit arithmetic that wraps.
    static std::int32_t appSecret();

    void begin();
    void engage();
    void setActionId_(std::int32_t actionId);
    ARAPI& engagementLevel(std::int32_t actionId);
    std::int32_t actionId() const;

    // MD5 digests as 32 upper-case hexadecimal digits.
    std::string hashedMAC() const;
    std::string hashedIDandAppSecret(const std::string& identifier) const;
    std::string hashedActionIdandAppSecret() const;

    // The report URL for the current values; `engagement` adds the "i2=0" pair.
    std::string reportURL(bool engagement) const;
    void instanceReportAppInstalledToTracker();
    void reportAppEngagedToTracker();

private:
    ARAPI() = default;
    ARAPI(const ARAPI&) = delete;
    ARAPI& operator=(const ARAPI&) = delete;

    void sendReport(bool engagement);

    std::int32_t actionId_ = 0;
};

} // namespace quillet
