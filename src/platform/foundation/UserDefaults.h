#pragma once

#include "platform/foundation/Time.h"
#include "platform/foundation/Value.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quillet {

// How the defaults store's background writer lets time pass, and what it says about each write.
// This class waits in real time; a test passes a subclass to step the writer by hand and to
// hold a write halfway. Its members are called on the writing threads.
class DefaultsWriterPacing {
public:
    virtual ~DefaultsWriterPacing() = default;
    // Lets `duration` pass (on the monotonic clock); returns at once, now and at every later
    // call, after interrupt().
    virtual void pause(Duration duration);
    virtual void interrupt();
    // A writer has taken its snapshot of the values and is about to write it.
    virtual void willWrite() {}
    // A writer waits for another one to finish writing.
    virtual void waitsForWriter() {}

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};

// The per-user defaults store: a registered layer held in memory and a stored layer kept in a
// property-list file. A read answers the stored value, else the registered default, else the
// type's empty value. A change is visible to every later read at once and reaches the file
// within a second (a background writer coalesces bursts of changes); synchronize() writes at
// once. One thread writes at a time, so the file always ends with the newest values. When the
// file cannot be written the values stay in memory, the writer tries again after longer and
// longer pauses, and each distinct failure is logged once. A file that cannot be read as a
// dictionary is moved aside as "<name>.corrupt-<time>" (every such copy is kept) with one log
// line and the store starts empty. Safe to call from any thread.
class UserDefaults {
public:
    // The store every part of the process shares; one object for the life of the process. The
    // platform points it at the app's preferences file (configureStandard) before the app runs:
    // the values of the file used so far are saved, the writer of that file ends and the new
    // file's values are read. Registered defaults belong to the process and carry over. An
    // empty path keeps the values in memory only. Called while no other thread changes values.
    static UserDefaults& standardUserDefaults();
    static void configureStandard(const std::string& path);

    explicit UserDefaults(std::string path, std::shared_ptr<DefaultsWriterPacing> pacing = nullptr);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void registerDefaults(const Dictionary& defaults);

    bool boolForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    std::string stringForKey(std::string_view key) const;
    std::optional<Value> objectForKey(std::string_view key) const;

    void setBool(bool value, std::string_view key);
    void setFloat(float value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setInteger(std::int64_t value, std::string_view key);
    void setObject(Value value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Writes the stored layer now if it changed. Answers whether the file is up to date.
    bool synchronize();
    const std::string& path() const { return path_; }
    // A copy of the stored layer.
    Dictionary storedValues() const;

private:
    // Saves the values to the current file and reads those of `path` instead.
    void reopen(std::string path);
    void startWriter();
    void stopWriter();
    // Reads the file into the stored layer; called with mutex_ held or before any thread runs.
    void load();
    void changed();
    void writerLoop();
    bool writeSnapshot(std::unique_lock<std::mutex>& lock);

    std::string path_;
    std::shared_ptr<DefaultsWriterPacing> pacing_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_; // held by the one thread writing the file; taken before mutex_
    std::condition_variable wake_;
    Dictionary registered_;
    Dictionary stored_;
    std::uint64_t version_ = 0;      // bumped by every change
    std::uint64_t savedVersion_ = 0; // version last written
    std::string lastFailure_;        // the failure last logged; empty after a good write
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace quillet
