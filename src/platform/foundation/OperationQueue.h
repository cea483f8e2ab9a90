#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet {

// Runs operations on background threads, at most `maxConcurrentOperationCount` at a time, in
// the order they were added (a count of 1 makes the queue serial). Destroying the queue waits
// for the operations already added.
class OperationQueue {
public:
    explicit OperationQueue(int maxConcurrentOperationCount = 4);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    void addOperation(std::function<void()> operation);
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;

private:
    void worker();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> pending_;
    std::vector<std::thread> threads_;
    int maxConcurrent_;
    int running_ = 0;
    int idleWorkers_ = 0;
    bool stopping_ = false;
};

} // namespace quillet
