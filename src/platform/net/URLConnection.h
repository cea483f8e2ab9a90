#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quillet {

class URLConnection;

// Told about the progress of one URLConnection. Every method runs on the main thread
// (RunLoop::main()) and does nothing unless overridden.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // Before the first request (`redirectResponse` null) and before each redirect hop (with
    // the redirect answer). Answer the request unchanged to go on, or another request to send
    // that instead. Nullopt stops: before the first request the connection ends with no
    // further callback; at a redirect the redirect answer becomes the connection's answer
    // (its head, its body, then the finish).
    virtual std::optional<URLRequest>
    connectionWillSendRequestRedirectResponse(URLConnection& connection, const URLRequest& request,
                                              const URLResponse* redirectResponse) {
        return request;
    }
    // The head of the answer; again after a redirect was followed to another answer.
    virtual void connectionDidReceiveResponse(URLConnection& connection,
                                              const URLResponse& response) {}
    // A piece of the body; the pieces arrive in order and together make the body.
    virtual void connectionDidReceiveData(URLConnection& connection, const Bytes& data) {}
    virtual void connectionDidFinishLoading(URLConnection& connection) {}
    virtual void connectionDidFailWithError(URLConnection& connection, const Error& error) {}
    // Before a cacheable answer goes into the shared URLCache (just before the finish).
    // Answer it (or a changed one) to store it, nullopt to keep it out of the cache.
    virtual std::optional<CachedURLResponse>
    connectionWillCacheResponse(URLConnection& connection,
                                const CachedURLResponse& cachedResponse) {
        return cachedResponse;
    }
};

enum class StartImmediately { No, Yes };

// An asynchronous HTTP request with a delegate. Created, started and cancelled on the main
// thread; every delegate callback arrives there, posted to RunLoop::main(), in this order:
// willSendRequest (before the first request and each redirect hop), didReceiveResponse,
// didReceiveData zero or more times, then exactly one of didFinishLoading and
// didFailWithError, unless the connection was cancelled first.
//
// Redirects are followed hop by hop (up to HTTPRedirect::kMaximumRedirects). GET requests
// with the default cache policy are answered from the shared URLCache when it holds a fresh
// answer, and cacheable answers are offered to it.
//
// While it runs, the connection keeps itself and its delegate alive: a caller may drop its
// pointer and still get the callbacks. Both are released when it ends (finish, failure or
// cancel), on the main thread.
class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    static std::shared_ptr<URLConnection>
    connectionWithRequest(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate,
                          StartImmediately startImmediately = StartImmediately::Yes);

    // Starts a connection made with StartImmediately::No; does nothing after the first start
    // or after cancel.
    void start();
    // No callback of this connection comes any more, not even one already queued.
    void cancel();

    const URLRequest& originalRequest() const { return originalRequest_; }
    // The request of the current hop (after redirects and delegate changes).
    const URLRequest& currentRequest() const { return currentRequest_; }

    // Sends `request` and blocks until its answer is known, following redirects and using
    // the shared URLCache like a connection. Answers the body (for every status), or
    // nullopt with `error` filled on a transport failure. `response` receives the head of
    // the final answer when there is one. Throws InternalInconsistencyException on the main
    // thread, which must never block on the network.
    static std::optional<Bytes> sendSynchronousRequest(const URLRequest& request,
                                                       URLResponse* response, Error* error);

private:
    enum class State { Ready, Running, Ended };

    URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate);

    template <typename Step> static void postStep(std::weak_ptr<URLConnection> weak, Step step);
    void sendRequest(const URLRequest& request, const URLResponse* redirectResponse,
                     const Bytes& redirectBody);
    void startTransfer();
    void transferDidReceiveResponse(URLResponse response);
    void transferDidReceiveData(Bytes data);
    void transferDidComplete(const Expected<void>& result);
    void deliverAnswer(const URLResponse& response, const Bytes& body);
    void finishLoading();
    void fail(const Error& error);
    void end();

    URLRequest originalRequest_;
    URLRequest currentRequest_;
    std::shared_ptr<URLConnectionDelegate> delegate_;
    std::shared_ptr<URLConnection> self_; // set while running
    State state_ = State::Ready;
    std::optional<std::uint64_t> transfer_; // the NetworkThread transfer of the current hop
    int redirectsFollowed_ = 0;
    std::optional<URLResponse> redirectResponse_; // the current hop's answer is a redirect
    Bytes redirectBody_;
    std::optional<URLResponse> response_;
    bool cacheable_ = false;
    Bytes cacheBody_;
};

// Reads the whole content at the http or https URL `url`, blocking, following redirects.
// Answers the body of a 2xx answer, nullopt on every failure (transport or status). Throws
// InternalInconsistencyException on the main thread.
std::optional<Bytes> dataWithContentsOfURL(const std::string& url);

} // namespace quillet
