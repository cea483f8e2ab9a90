/*
 * Keeps HTTP answers in a list ordered by last use, each with a monotonic expiry computed from its
 * headers when it is stored. A lookup scans for the exact URL text, drops an expired entry at once
 * and moves a hit to the front. A store checks cacheability and size, replaces any entry for the
 * same URL, evicts from the back until the new entry fits, then inserts at the front. `usage_` is
 * the sum of `sizeOf` over all entries and is updated at every insertion and removal, always under
 * `mutex_`.
 */
#include "platform/net/URLCache.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <curl/curl.h>

namespace quillet {

namespace {

// Each character goes through unsigned char because std::tolower with a negative char value is
// undefined.
std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The number of seconds a header field starts with (after spaces and a plus sign); nullopt when
// it starts with none.
std::optional<double> seconds(std::string_view text) {
    // std::from_chars rejects a leading plus sign, so it is removed first; parsing stops at the
    // first character that is not part of the number, so "+30s" gives 30.
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// The answer's remaining lifetime, and whether it is positive enough to keep.
struct Freshness {
    bool storable = false;
    Duration lifetime{0}; // from now
};

// Reads Cache-Control, Expires, Date and Age of an answer.
Freshness freshnessOf(const URLResponse& response) {
    // Directives are split on commas and lowercased whole, so "Max-Age=60" matches; a later
    // max-age replaces an earlier one.
    std::optional<double> maxAge;
    if (const std::string* control = response.valueForHTTPHeaderField("Cache-Control")) {
        std::string_view rest = *control;
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string directive = lowercase(trim(rest.substr(0, comma)));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            // Either directive makes the answer unstorable wherever it appears, even after a
            // max-age.
            if (directive == "no-store" || directive == "no-cache") return {};
            if (directive.starts_with("max-age=")) {
                maxAge = seconds(std::string_view(directive).substr(8));
                if (!maxAge) return {}; // a lifetime we cannot read is no lifetime
            }
        }
    }
    if (!maxAge) {
        const std::string* expires = response.valueForHTTPHeaderField("Expires");
        const std::string* date = response.valueForHTTPHeaderField("Date");
        // Expires is used only together with Date: the lifetime is the gap between two server
        // times, not between Expires and the local clock.
        if (!expires || !date) return {};
        time_t expiresAt = curl_getdate(expires->c_str(), nullptr);
        time_t sentAt = curl_getdate(date->c_str(), nullptr);
        // curl_getdate returns -1 for text it cannot parse.
        if (expiresAt < 0 || sentAt < 0) return {};
        maxAge = static_cast<double>(expiresAt - sentAt);
    }
    double age = 0;
    if (const std::string* ageField = response.valueForHTTPHeaderField("Age"))
        age = seconds(*ageField).value_or(0);
    // Age counts time already spent in other caches; for example, max-age=300 with Age: 120 leaves
    // 180, while Age: 400 leaves a negative lifetime and the answer is not stored.
    Duration lifetime(*maxAge - age);
    return {lifetime > Duration::zero(), lifetime};
}

// The byte count behind `usage_` and the capacity: body, URL text, and every header name and
// value.
std::size_t sizeOf(const CachedURLResponse& cached) {
    std::size_t size = cached.data.size() + cached.response.url().size();
    for (const auto& [name, value] : cached.response.allHeaderFields())
        size += name.size() + value.size();
    return size;
}

} // namespace

URLCache& URLCache::shared() {
    // Allocated and never deleted, so it stays usable from any thread until the process ends.
    static URLCache* cache = new URLCache(); // never destroyed
    return *cache;
}

URLCache::URLCache() : clock_(std::make_shared<SystemClock>()) {}

bool URLCache::isCacheable(const URLRequest& request, const URLResponse& response) {
    // Any Vary header excludes the answer, because entries are keyed by URL alone.
    return request.httpMethod() == "GET" && response.statusCode() == 200 &&
           !response.valueForHTTPHeaderField("Vary") && freshnessOf(response).storable;
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) {
    if (request.httpMethod() != "GET" ||
        request.cachePolicy() != URLRequestCachePolicy::UseProtocolCachePolicy)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    // A linear scan, matching the URL text exactly.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.url == request.url(); });
    if (it == entries_.end()) return std::nullopt;
    // A stale entry is removed when it is found, and its bytes are taken off `usage_`.
    if (clock_->monotonicNow() >= it->expires) {
        usage_ -= sizeOf(it->cached);
        entries_.erase(it);
        return std::nullopt;
    }
    // Moves the hit to the front without copying; `it` stays valid.
    entries_.splice(entries_.begin(), entries_, it);
    // Returns a copy, so the caller keeps its answer even if the entry is evicted later.
    return it->cached;
}

void URLCache::storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request) {
    if (!isCacheable(request, cached.response)) return;
    std::size_t size = sizeOf(cached);
    std::lock_guard lock(mutex_);
    // With the default 4 MiB capacity the limit is 4194304 / 20 = 209715 bytes.
    if (size > capacity_ / 20) return;
    auto old = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return e.url == request.url(); });
    // The old answer for the URL is removed first so its bytes do not count against the new one
    // during eviction.
    if (old != entries_.end()) {
        usage_ -= sizeOf(old->cached);
        entries_.erase(old);
    }
    // `size` is at most a twentieth of `capacity_`, so this subtraction cannot wrap.
    evictTo(capacity_ - size);
    entries_.push_front(Entry{request.url(), cached,
                              clock_->monotonicNow() + freshnessOf(cached.response).lifetime});
    usage_ += size;
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    usage_ = 0;
}

void URLCache::evictTo(std::size_t bytes) {
    while (usage_ > bytes && !entries_.empty()) {
        usage_ -= sizeOf(entries_.back().cached);
        entries_.pop_back();
    }
}

std::size_t URLCache::maximumEntrySize() const {
    std::lock_guard lock(mutex_);
    return capacity_ / 20;
}

std::size_t URLCache::memoryCapacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

void URLCache::setMemoryCapacity(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    capacity_ = bytes;
    // Shrinking the capacity evicts least recently used entries at once.
    evictTo(capacity_);
}

std::size_t URLCache::currentMemoryUsage() const {
    std::lock_guard lock(mutex_);
    return usage_;
}

// Entries already stored keep the expiry computed on the previous clock.
void URLCache::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

} // namespace quillet
