/*
 * Runs every curl transfer on one detached thread that loops forever: take queued start and cancel
 * requests, let curl make progress, report finished transfers, expire idle ones, then sleep in
 * curl_multi_poll. Other threads touch only `starting_`, `cancelling_` and `nextID_` under
 * `mutex_`, then call curl_multi_wakeup so the poll returns early. `running_` is used by the loop
 * thread alone. Each transfer's id is stored as curl's private pointer so that a finished handle
 * maps back to its entry.
 */
#include "platform/net/NetworkThread.h"

#include <algorithm>
#include <cmath>
#include <openssl/crypto.h>

namespace quillet {

namespace {

// Longest wait for socket activity when no time-out is nearer; curl shortens it for its own
// timers.
constexpr int kLongestWaitMilliseconds = 1000;

} // namespace

NetworkThread& NetworkThread::shared() {
    // Allocated and never deleted, so the detached thread never finds the object destroyed at
    // exit.
    static NetworkThread* thread = new NetworkThread(); // never destroyed
    return *thread;
}

NetworkThread::NetworkThread() {
    // OpenSSL keeps its state until the process ends: transfers still running at exit must not
    // find its locks freed by its exit handler.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
    // Detached because the loop never ends and the object is never destroyed.
    thread_.detach();
}

NetworkThread::TransferID NetworkThread::start(std::unique_ptr<HTTPTransfer> transfer) {
    TransferID id;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 1 and only grow, so no id is handed out twice.
        id = nextID_++;
        starting_.emplace_back(id, std::move(transfer));
    }
    // Wakes the network thread's poll so the new transfer starts without waiting out the current
    // sleep.
    curl_multi_wakeup(multi_);
    return id;
}

void NetworkThread::cancel(TransferID id) {
    {
        std::lock_guard lock(mutex_);
        cancelling_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void NetworkThread::run() {
    while (true) {
        takeRequests();
        int stillRunning = 0;
        curl_multi_perform(multi_, &stillRunning);
        completeFinishedTransfers();
        int wait = timeOutIdleTransfers();
        curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
    }
}

// Starts are handled before cancels, so a cancel queued right after its start still finds the
// transfer in `running_`.
void NetworkThread::takeRequests() {
    std::vector<std::pair<TransferID, std::unique_ptr<HTTPTransfer>>> starting;
    std::vector<TransferID> cancelling;
    {
        std::lock_guard lock(mutex_);
        // Swapping holds the lock only briefly; all curl calls happen after it is released.
        starting.swap(starting_);
        cancelling.swap(cancelling_);
    }
    for (auto& [id, transfer] : starting) {
        curl_easy_setopt(transfer->handle(), CURLOPT_PRIVATE, reinterpret_cast<void*>(id));
        curl_multi_add_handle(multi_, transfer->handle());
        running_.emplace(id, std::move(transfer));
    }
    for (TransferID id : cancelling) {
        auto it = running_.find(id);
        if (it != running_.end()) remove(it);
    }
}

void NetworkThread::completeFinishedTransfers() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        // Messages other than CURLMSG_DONE are skipped.
        if (message->msg != CURLMSG_DONE) continue;
        void* privateData = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
        CURLcode result = message->data.result;
        auto it = running_.find(reinterpret_cast<TransferID>(privateData));
        if (it == running_.end()) continue;
        // Reported before `remove`, which destroys the transfer.
        it->second->complete(result);
        remove(it);
    }
}

int NetworkThread::timeOutIdleTransfers() {
    auto now = std::chrono::steady_clock::now();
    // The sleep starts at the 1000 ms ceiling and shrinks to the nearest transfer's time-out.
    Duration nearest = std::chrono::milliseconds(kLongestWaitMilliseconds);
    for (auto it = running_.begin(); it != running_.end();) {
        Duration left = it->second->timeUntilTimeout(now);
        if (left <= Duration::zero()) {
            it->second->completeWithTimeout();
            // Post-increment moves the iterator on before erase invalidates the erased element.
            remove(it++);
        } else {
            nearest = std::min(nearest, left);
            ++it;
        }
    }
    // Rounded up, so 2.3 ms becomes 3 and the poll does not wake before the time-out has passed.
    return static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(nearest).count()));
}

void NetworkThread::remove(std::map<TransferID, std::unique_ptr<HTTPTransfer>>::iterator it) {
    // Detaches the handle from the multi handle before the transfer is destroyed.
    curl_multi_remove_handle(multi_, it->second->handle());
    running_.erase(it);
}

} // namespace quillet
