#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace quillet {

namespace {
// Changes within this window are written together.
constexpr Duration kCoalesceDelay = std::chrono::milliseconds(200);
// Pauses before the writer tries again after a failed write: doubling from the first to the
// longest.
constexpr Duration kFirstRetryDelay = std::chrono::seconds(1);
constexpr Duration kLongestRetryDelay = std::chrono::seconds(60);

} // namespace

void DefaultsWriterPacing::pause(Duration duration) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, duration, [this] { return interrupted_; });
}

void DefaultsWriterPacing::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

UserDefaults& UserDefaults::standardUserDefaults() {
    // Memory only until configured; never destroyed: background threads may reach the store
    // while the process exits.
    static auto* standard = new UserDefaults("");
    return *standard;
}

void UserDefaults::configureStandard(const std::string& path) {
    standardUserDefaults().reopen(path);
}

UserDefaults::UserDefaults(std::string path, std::shared_ptr<DefaultsWriterPacing> pacing)
    : path_(std::move(path)),
      pacing_(pacing ? std::move(pacing) : std::make_shared<DefaultsWriterPacing>()) {
    load();
    startWriter();
}

UserDefaults::~UserDefaults() {
    stopWriter();
    synchronize();
}

void UserDefaults::startWriter() {
    if (!path_.empty()) writer_ = std::thread([this] { writerLoop(); });
}

void UserDefaults::stopWriter() {
    std::shared_ptr<DefaultsWriterPacing> pacing;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pacing = pacing_;
    }
    pacing->interrupt();
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void UserDefaults::reopen(std::string path) {
    stopWriter();
    // The file used so far gets its last changes (the new one may be the same file).
    synchronize();
    std::lock_guard writing(writeMutex_);
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    stored_ = Dictionary();
    version_ = savedVersion_ = 0;
    lastFailure_.clear();
    stopping_ = false;
    // The old pacing was interrupted for good; the new writer waits afresh.
    pacing_ = std::make_shared<DefaultsWriterPacing>();
    load();
    startWriter();
}

void UserDefaults::load() {
    if (path_.empty() || !FileManager::fileExists(path_)) return;
    auto value = PropertyList::readFile(path_);
    if (value && value->isDictionary()) {
        stored_ = std::move(value->asDictionary());
        return;
    }
    // Keep the unreadable file for the user rather than overwriting it.
    auto aside = FileManager::moveAsideAsCorrupt(path_);
    logLine("Preferences file %s could not be read; %s and starting empty", path_.c_str(),
            aside ? ("moved aside to " + *aside).c_str()
                  : ("could not be moved aside: " + aside.error().localizedDescription()).c_str());
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults)
        registered_.set(key, value);
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const Value* v = stored_.find(key)) return *v;
    if (const Value* v = registered_.find(key)) return *v;
    return std::nullopt;
}

namespace {
bool stringIsTrue(std::string_view s) {
    return s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "1";
}
} // namespace

bool UserDefaults::boolForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    return v->isString() ? stringIsTrue(v->asString()) : v->asBool();
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return 0.0;
    if (v->isString()) return std::strtod(std::string(v->asString()).c_str(), nullptr);
    return v->asDouble();
}

float UserDefaults::floatForKey(std::string_view key) const {
    return static_cast<float>(doubleForKey(key));
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (v->isString()) return std::strtoll(std::string(v->asString()).c_str(), nullptr, 10);
    return v->asInt64();
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    auto v = objectForKey(key);
    return v && v->isString() ? std::string(v->asString()) : std::string();
}

void UserDefaults::setObject(Value value, std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        stored_.set(key, std::move(value));
        ++version_;
    }
    wake_.notify_all();
}

void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(Value(value), key);
}
void UserDefaults::setFloat(float value, std::string_view key) {
    setObject(Value(value), key);
}
void UserDefaults::setDouble(double value, std::string_view key) {
    setObject(Value(value), key);
}
void UserDefaults::setInteger(std::int64_t value, std::string_view key) {
    setObject(Value(value), key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        if (!stored_.erase(key)) return;
        ++version_;
    }
    wake_.notify_all();
}

Dictionary UserDefaults::storedValues() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

bool UserDefaults::writeSnapshot(std::unique_lock<std::mutex>& lock) {
    if (path_.empty()) return true;
    auto pacing = pacing_;
    // One writer at a time, and each takes its snapshot only once it may write: a snapshot can
    // never be renamed into place after a newer one.
    lock.unlock();
    std::unique_lock writing(writeMutex_, std::try_to_lock);
    if (!writing.owns_lock()) {
        pacing->waitsForWriter();
        writing.lock();
    }
    lock.lock();
    if (version_ == savedVersion_ || path_.empty()) return true;
    std::uint64_t version = version_;
    Value snapshot(stored_);
    lock.unlock();
    pacing->willWrite();
    // A folder that cannot be made shows as the write's failure.
    (void)FileManager::createDirectories(std::filesystem::path(path_).parent_path().string());
    Expected<void> written = PropertyList::writeFile(path_, snapshot, PropertyList::Format::Xml);
    lock.lock();
    bool ok = written.has_value();
    if (ok) {
        savedVersion_ = version;
        lastFailure_.clear();
    } else if (written.error().localizedDescription() != lastFailure_) {
        // A failure that persists (a full disk, a read-only folder) is logged once, not at
        // every retry.
        lastFailure_ = written.error().localizedDescription();
        logLine("Preferences could not be saved: %s", lastFailure_.c_str());
    }
    return ok;
}

bool UserDefaults::synchronize() {
    std::unique_lock lock(mutex_);
    return writeSnapshot(lock) && version_ == savedVersion_;
}

void UserDefaults::writerLoop() {
    std::unique_lock lock(mutex_);
    Duration retryDelay = Duration::zero(); // after a failed write
    while (!stopping_) {
        wake_.wait(lock, [this] { return stopping_ || version_ != savedVersion_; });
        if (stopping_) break;
        // The first pause gathers a burst of changes into one write; after failed writes the
        // pause doubles up to a limit, while the values stay in memory.
        auto pacing = pacing_;
        lock.unlock();
        pacing->pause(retryDelay > Duration::zero() ? retryDelay : kCoalesceDelay);
        lock.lock();
        if (stopping_) break;
        if (writeSnapshot(lock)) {
            retryDelay = Duration::zero();
        } else {
            retryDelay = retryDelay > Duration::zero()
                             ? std::min(2 * retryDelay, kLongestRetryDelay)
                             : kFirstRetryDelay;
        }
    }
}

} // namespace quillet
