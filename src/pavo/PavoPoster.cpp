/*
 * Sends one JSON POST at a time and collects the answer body in receivedData_, which each new post
 * or response empties. Failures from the connection, or ones the client reports itself, go to
 * didFailWithError, which logs them.
 */
#include "pavo/PavoPoster.h"

#include "pavo/PavoLog.h"

namespace quillet {

void PavoPoster::postToUrl(const std::string& body, const std::string& url) {
    if (receivedData_)
        receivedData_->clear();
    else
        receivedData_.emplace();
    URLRequest request(url, URLRequestCachePolicy::UseProtocolCachePolicy, kTimeoutInterval);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("application/json", "content-type");
    request.setHTTPBody(std::string_view(body));
    if (connection_) connection_->cancel();
    // shared_from_this needs the poster to be owned by a shared_ptr already; otherwise it throws
    // std::bad_weak_ptr.
    connection_ = URLConnection::connectionWithRequest(std::move(request), shared_from_this());
}

const Bytes& PavoPoster::receivedData() const {
    static const Bytes none;
    // Before any post, this is a shared empty buffer.
    return receivedData_ ? *receivedData_ : none;
}

void PavoPoster::connectionDidReceiveResponse(URLConnection&, const URLResponse&) {
    // Each response restarts the body, so only the bytes after the last response remain.
    if (receivedData_) receivedData_->clear();
}

void PavoPoster::connectionDidReceiveData(URLConnection&, const Bytes& data) {
    if (!receivedData_) receivedData_.emplace();
    receivedData_->insert(receivedData_->end(), data.begin(), data.end());
}

void PavoPoster::connectionDidFailWithError(URLConnection&, const Error& error) {
    didFailWithError(error);
}

void PavoPoster::didFailWithString(const std::string& message) {
    didFailWithError(pavoClientError(message));
}

void PavoPoster::didFailWithError(const Error& error) {
    pavoLog(pavoFailureText(error));
}

} // namespace quillet
