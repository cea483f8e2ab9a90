#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace quillet {

// An answer as the cache keeps it: the response head and the whole body.
struct CachedURLResponse {
    URLResponse response;
    Bytes data;
};

// The shared in-memory cache of HTTP answers. Safe from any thread; a singleton, never
// destroyed.
//
// What is kept: answers with status 200 to GET requests that state a freshness lifetime
// (Cache-Control max-age, or Expires) and do not forbid storing or unchecked reuse
// (no-store, no-cache) or vary by request fields (Vary). An answer serves GET requests for the
// same URL text that use the default cache policy while it is fresh; it is dropped once
// stale. Entries larger than a twentieth of the capacity are not kept; when the capacity is
// reached the least recently used entries go first.
class URLCache {
public:
    static constexpr std::size_t kDefaultMemoryCapacity = 4 * 1024 * 1024;

    static URLCache& shared();

    // The fresh answer for `request`, or nullopt (always nullopt for requests that ignore the
    // cache or are not GET).
    std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
    // Keeps `cached` as the answer for `request` when the rules above allow it.
    void storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request);
    // Later requests do not reuse earlier answers.
    void removeAllCachedResponses();

    // Whether an answer to `request` with head `response` would be kept (body size aside).
    static bool isCacheable(const URLRequest& request, const URLResponse& response);
    std::size_t maximumEntrySize() const;

    std::size_t memoryCapacity() const;
    void setMemoryCapacity(std::size_t bytes);
    std::size_t currentMemoryUsage() const;

    // Freshness is measured on this clock's monotonic time (the system clock unless a test
    // installs another), so setting the system time neither revives nor ages an answer.
    void setClock(std::shared_ptr<Clock> clock);

private:
    struct Entry {
        std::string url;
        CachedURLResponse cached;
        MonotonicTime expires;
    };

    URLCache();
    void evictTo(std::size_t bytes);

    mutable std::mutex mutex_;
    std::shared_ptr<Clock> clock_;
    std::list<Entry> entries_; // most recently used first
    std::size_t capacity_ = kDefaultMemoryCapacity;
    std::size_t usage_ = 0;
};

} // namespace quillet
