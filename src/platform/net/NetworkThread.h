#pragma once

#include "platform/net/HTTPTransfer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillet {

// The one thread that runs every HTTP transfer, on a curl multi handle. `start` and `cancel`
// are safe from any thread; the transfers' handlers run on the network thread, which never
// touches app objects: handlers only hand results on (post them to a run loop, or wake a
// waiting thread). A singleton, never destroyed.
class NetworkThread {
public:
    using TransferID = std::uint64_t;

    static NetworkThread& shared();

    TransferID start(std::unique_ptr<HTTPTransfer> transfer);
    // Stops the transfer; once the network thread has taken the request, none of its handlers
    // runs any more. Unknown or finished transfers are ignored.
    void cancel(TransferID id);

private:
    NetworkThread();
    void run();
    void takeRequests();
    void completeFinishedTransfers();
    // Ends transfers whose idle time-out has passed; answers the milliseconds until the next
    // time-out of the others.
    int timeOutIdleTransfers();
    void remove(std::map<TransferID, std::unique_ptr<HTTPTransfer>>::iterator it);

    CURLM* multi_;

    std::mutex mutex_;
    std::vector<std::pair<TransferID, std::unique_ptr<HTTPTransfer>>> starting_;
    std::vector<TransferID> cancelling_;
    TransferID nextID_ = 1;

    std::map<TransferID, std::unique_ptr<HTTPTransfer>> running_; // network thread only
    std::thread thread_;
};

} // namespace quillet
