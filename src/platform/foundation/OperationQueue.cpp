/*
 * Keeps added operations in a FIFO under one mutex and runs them on worker threads. Threads are
 * created on demand up to the limit and kept until the queue is destroyed. Workers wait on wake_
 * for work and a free slot. idle_ is signalled once nothing is pending or running, which
 * waitUntilAllOperationsAreFinished and the destructor both wait for.
 */
#include "platform/foundation/OperationQueue.h"

namespace quillet {

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : maxConcurrent_(maxConcurrentOperationCount < 1 ? 1 : maxConcurrentOperationCount) {}

// Waiting first lets every added operation run; only then does stopping_ release the waiting
// workers, so the joins can return.
OperationQueue::~OperationQueue() {
    waitUntilAllOperationsAreFinished();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    std::lock_guard lock(mutex_);
    maxConcurrent_ = count < 1 ? 1 : count;
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void OperationQueue::addOperation(std::function<void()> operation) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(operation));
    // A new thread only when no worker is waiting and the limit allows one.
    if (idleWorkers_ == 0 && static_cast<int>(threads_.size()) < maxConcurrent_) {
        threads_.emplace_back([this] { worker(); });
    } else {
        wake_.notify_one();
    }
}

void OperationQueue::worker() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idleWorkers_;
        // Requiring running_ < maxConcurrent_ holds workers back after the limit is lowered,
        // because existing threads are never removed.
        wake_.wait(
            lock, [this] { return stopping_ || (!pending_.empty() && running_ < maxConcurrent_); });
        --idleWorkers_;
        if (pending_.empty() && stopping_) return;
        if (pending_.empty() || running_ >= maxConcurrent_) continue;
        auto operation = std::move(pending_.front());
        pending_.pop_front();
        ++running_;
        lock.unlock();
        operation();
        lock.lock();
        --running_;
        if (pending_.empty() && running_ == 0) idle_.notify_all();
        // A slot has just been freed, so another waiting worker may now start the next pending
        // operation.
        wake_.notify_one();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && running_ == 0; });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size() + static_cast<std::size_t>(running_);
}

} // namespace quillet
