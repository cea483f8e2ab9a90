/*
 * Drives HTTP loads, either asynchronously with delegate callbacks on the main thread or by
 * blocking a background thread. An asynchronous connection keeps itself alive through `self_` from
 * `start` until `end`. Every network event is posted to the main run loop as a step that runs only
 * while the connection still exists and is `Running`. Each hop passes through the delegate's
 * redirect hook, then the shared cache, then a transfer on the network thread. Redirect answers
 * are held back and become the next hop; other answers go to the delegate and, when cacheable, are
 * offered for storing. The blocking path repeats the same cache, redirect and store loop, waiting
 * on a condition variable for each hop.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPRedirect.h"
#include "platform/net/NetworkThread.h"

#include <condition_variable>
#include <mutex>

namespace quillet {

namespace {

// Throws instead of letting a blocking call freeze the main run loop.
void requireBackgroundThread(const char* operation) {
    if (RunLoop::main().isLoopThread())
        throw InternalInconsistencyException(std::string(operation) +
                                             " blocks on the network and must not be called on "
                                             "the main thread");
}

// One hop run on the network thread while the calling thread waits.
struct BlockingExchange {
    std::mutex mutex;
    std::condition_variable done;
    // The one field the waiting thread checks; everything else is final once it is set.
    bool complete = false;
    std::optional<URLResponse> response;
    Bytes body;
    Expected<void> result;
};

// The handlers share ownership of the state, so it outlives whichever side finishes last.
std::shared_ptr<BlockingExchange> exchange(const URLRequest& request) {
    auto state = std::make_shared<BlockingExchange>();
    // The handlers run one after another on the network thread; only `complete` is read by
    // the waiting thread, and it is set under the lock after everything else.
    HTTPTransfer::Handlers handlers{
        [state](URLResponse response) { state->response = std::move(response); },
        [state](Bytes data) { state->body.insert(state->body.end(), data.begin(), data.end()); },
        [state](Expected<void> result) {
            std::lock_guard lock(state->mutex);
            state->result = std::move(result);
            state->complete = true;
            state->done.notify_all();
        },
    };
    NetworkThread::shared().start(std::make_unique<HTTPTransfer>(request, std::move(handlers)));
    std::unique_lock lock(state->mutex);
    // The predicate guards against spurious wake-ups; there is no time limit here beyond what ends
    // the transfer itself.
    state->done.wait(lock, [&] { return state->complete; });
    return state;
}

} // namespace

URLConnection::URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate)
    : originalRequest_(request), currentRequest_(std::move(request)),
      delegate_(delegate ? std::move(delegate) : std::make_shared<URLConnectionDelegate>()) {}

std::shared_ptr<URLConnection>
URLConnection::connectionWithRequest(URLRequest request,
                                     std::shared_ptr<URLConnectionDelegate> delegate,
                                     StartImmediately startImmediately) {
    std::shared_ptr<URLConnection> connection(
        new URLConnection(std::move(request), std::move(delegate)));
    if (startImmediately == StartImmediately::Yes) connection->start();
    return connection;
}

template <typename Step>
void URLConnection::postStep(std::weak_ptr<URLConnection> weak, Step step) {
    RunLoop::main().post([weak = std::move(weak), step = std::move(step)]() mutable {
        auto self = weak.lock();
        if (self && self->state_ == State::Running) step(*self);
    });
}

void URLConnection::start() {
    requireMainThread("URLConnection::start");
    // Only a `Ready` connection starts; a second call does nothing.
    if (state_ != State::Ready) return;
    state_ = State::Running;
    // The self-reference keeps the connection alive while running, even if the caller drops its
    // pointer.
    self_ = shared_from_this();
    // The first hop is posted, so no delegate callback runs inside `start` itself.
    postStep(weak_from_this(), [](URLConnection& self) {
        self.sendRequest(self.originalRequest_, nullptr, Bytes());
    });
}

void URLConnection::cancel() {
    requireMainThread("URLConnection::cancel");
    if (state_ == State::Ended) return;
    // Steps already posted for this transfer are discarded by the `Running` check in `postStep`.
    if (transfer_) NetworkThread::shared().cancel(*transfer_);
    end();
}

void URLConnection::end() {
    state_ = State::Ended;
    transfer_.reset();
    delegate_.reset();
    // Whoever called in holds the connection (a queued step or the caller's pointer), so
    // dropping the self-reference here never destroys it mid-call.
    self_.reset();
}

void URLConnection::sendRequest(const URLRequest& request, const URLResponse* redirectResponse,
                                const Bytes& redirectBody) {
    // A local copy keeps the delegate alive if the callback cancels the connection, which resets
    // `delegate_`.
    auto delegate = delegate_;
    std::optional<URLRequest> next =
        delegate->connectionWillSendRequestRedirectResponse(*this, request, redirectResponse);
    // The delegate may have cancelled the connection inside its callback.
    if (state_ != State::Running) return;
    // Declining a redirect makes the redirect answer itself the result; declining the first
    // request ends the connection without any further callback.
    if (!next) {
        if (redirectResponse)
            deliverAnswer(*redirectResponse, redirectBody);
        else
            end();
        return;
    }
    currentRequest_ = std::move(*next);
    // A fresh cached answer skips the network and is delivered like a complete one.
    if (auto cached = URLCache::shared().cachedResponseForRequest(currentRequest_)) {
        deliverAnswer(cached->response, cached->data);
        return;
    }
    startTransfer();
}

void URLConnection::startTransfer() {
    // Per-hop state is cleared, because a connection that follows redirects runs several
    // transfers.
    redirectResponse_.reset();
    redirectBody_.clear();
    response_.reset();
    cacheable_ = false;
    cacheBody_.clear();
    std::weak_ptr<URLConnection> weak = weak_from_this();
    HTTPTransfer::Handlers handlers{
        [weak](URLResponse response) {
            postStep(weak, [response = std::move(response)](URLConnection& self) mutable {
                self.transferDidReceiveResponse(std::move(response));
            });
        },
        [weak](Bytes data) {
            postStep(weak, [data = std::move(data)](URLConnection& self) mutable {
                self.transferDidReceiveData(std::move(data));
            });
        },
        [weak](Expected<void> result) {
            postStep(weak, [result = std::move(result)](URLConnection& self) {
                self.transferDidComplete(result);
            });
        },
    };
    transfer_ = NetworkThread::shared().start(
        std::make_unique<HTTPTransfer>(currentRequest_, std::move(handlers)));
}

void URLConnection::transferDidReceiveResponse(URLResponse response) {
    // A redirect gets no delegate callback here; it is handled when the transfer completes.
    if (HTTPRedirect::isRedirect(response)) {
        // Not the connection's answer unless the delegate declines to follow it.
        redirectResponse_ = std::move(response);
        return;
    }
    // Decided from the answer's head, before any body arrives.
    cacheable_ = URLCache::isCacheable(currentRequest_, response);
    response_ = std::move(response);
    auto delegate = delegate_;
    delegate->connectionDidReceiveResponse(*this, *response_);
}

void URLConnection::transferDidReceiveData(Bytes data) {
    if (redirectResponse_) {
        redirectBody_.insert(redirectBody_.end(), data.begin(), data.end());
        return;
    }
    if (cacheable_) {
        // Once the body outgrows the cache's entry limit, caching is abandoned for the rest of
        // this transfer and what was collected is dropped.
        if (cacheBody_.size() + data.size() > URLCache::shared().maximumEntrySize()) {
            cacheable_ = false;
            cacheBody_ = Bytes();
        } else {
            cacheBody_.insert(cacheBody_.end(), data.begin(), data.end());
        }
    }
    auto delegate = delegate_;
    delegate->connectionDidReceiveData(*this, data);
}

void URLConnection::transferDidComplete(const Expected<void>& result) {
    // The transfer is over, so a later `cancel` has nothing on the network thread to stop.
    transfer_.reset();
    if (!result) {
        fail(result.error());
        return;
    }
    if (redirectResponse_) {
        // `HTTPRedirect::nextRequest` is given the count of redirects already followed and may
        // refuse the redirect, which fails the connection.
        Expected<URLRequest> next =
            HTTPRedirect::nextRequest(currentRequest_, *redirectResponse_, redirectsFollowed_);
        if (!next) {
            fail(next.error());
            return;
        }
        ++redirectsFollowed_;
        // Moved out first, because `sendRequest` can reach `startTransfer`, which clears
        // `redirectResponse_` and `redirectBody_` while they are passed by reference.
        URLResponse redirect = std::move(*redirectResponse_);
        Bytes body = std::move(redirectBody_);
        sendRequest(*next, &redirect, body);
        return;
    }
    if (cacheable_) {
        auto delegate = delegate_;
        std::optional<CachedURLResponse> cached = delegate->connectionWillCacheResponse(
            *this, CachedURLResponse{*response_, std::move(cacheBody_)});
        if (state_ != State::Running) return;
        // Storing checks cacheability again against the answer the delegate returned.
        if (cached) URLCache::shared().storeCachedResponse(*cached, currentRequest_);
    }
    finishLoading();
}

// Delivers a complete answer (a cached one or a declined redirect) as one response and one data
// callback, checking for cancellation after each.
void URLConnection::deliverAnswer(const URLResponse& response, const Bytes& body) {
    auto delegate = delegate_;
    delegate->connectionDidReceiveResponse(*this, response);
    if (state_ != State::Running) return;
    if (!body.empty()) {
        delegate->connectionDidReceiveData(*this, body);
        if (state_ != State::Running) return;
    }
    finishLoading();
}

void URLConnection::finishLoading() {
    auto delegate = delegate_;
    // The connection is `Ended` before the delegate hears of it, so a call back into the
    // connection from the callback finds it finished.
    end();
    delegate->connectionDidFinishLoading(*this);
}

void URLConnection::fail(const Error& error) {
    auto delegate = delegate_;
    end();
    delegate->connectionDidFailWithError(*this, error);
}

std::optional<Bytes> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                           URLResponse* response, Error* error) {
    requireBackgroundThread("URLConnection::sendSynchronousRequest");
    URLRequest current = request;
    // Counts hops so `HTTPRedirect::nextRequest` can judge each redirect against the redirects
    // already followed.
    for (int redirectsFollowed = 0;; ++redirectsFollowed) {
        if (auto cached = URLCache::shared().cachedResponseForRequest(current)) {
            if (response) *response = std::move(cached->response);
            return std::move(cached->data);
        }
        std::shared_ptr<BlockingExchange> hop = exchange(current);
        if (!hop->result) {
            setError(error, hop->result.error());
            return std::nullopt;
        }
        // A redirect is followed without asking anyone; only the final answer is returned.
        if (HTTPRedirect::isRedirect(*hop->response)) {
            Expected<URLRequest> next =
                HTTPRedirect::nextRequest(current, *hop->response, redirectsFollowed);
            if (!next) {
                setError(error, next.error());
                return std::nullopt;
            }
            current = std::move(*next);
            continue;
        }
        // `storeCachedResponse` applies its own cacheability and size rules, so this call keeps
        // only what those rules allow.
        URLCache::shared().storeCachedResponse(CachedURLResponse{*hop->response, hop->body},
                                               current);
        if (response) *response = std::move(*hop->response);
        return std::move(hop->body);
    }
}

std::optional<Bytes> dataWithContentsOfURL(const std::string& url) {
    requireBackgroundThread("dataWithContentsOfURL");
    URLResponse response;
    std::optional<Bytes> data =
        URLConnection::sendSynchronousRequest(URLRequest(url), &response, nullptr);
    // An answer outside 200–299 counts as no data; redirects have already been followed by this
    // point.
    if (!data || response.statusCode() < 200 || response.statusCode() >= 300) return std::nullopt;
    return data;
}

} // namespace quillet
