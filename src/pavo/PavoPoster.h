#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLConnection.h"

#include <memory>
#include <optional>
#include <string>

namespace quillet {

// One POST request of the ad client at a time: a JSON body, 5 seconds of patience, the answer's
// body collected. Posting again cancels the request still open. Posters are made in shared
// pointers: the open connection keeps its poster alive until the request ends, so the one who
// started it may let go. Main thread only; the callbacks arrive on the main run loop.
class PavoPoster : public URLConnectionDelegate, public std::enable_shared_from_this<PavoPoster> {
public:
    static constexpr Duration kTimeoutInterval = std::chrono::seconds(5);

    virtual void postToUrl(const std::string& body, const std::string& url);

    // The body of the current answer.
    const Bytes& receivedData() const;
    URLConnection* connection() const { return connection_.get(); }

    void connectionDidReceiveResponse(URLConnection& connection,
                                      const URLResponse& response) override;
    void connectionDidReceiveData(URLConnection& connection, const Bytes& data) override;
    void connectionDidFinishLoading(URLConnection& connection) override {}
    void connectionDidFailWithError(URLConnection& connection, const Error& error) override;

    // Reports a failure of the client's own (pavoClientError) through didFailWithError.
    void didFailWithString(const std::string& message);
    // Logs "Fail with error: ..." unless a subclass does otherwise.
    virtual void didFailWithError(const Error& error);

private:
    std::optional<Bytes> receivedData_;
    std::shared_ptr<URLConnection> connection_;
};

} // namespace quillet
