#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace quillet {

class Pasteboard;
class UserDefaults;

inline constexpr const char* kSharedUDIDKey = "SharedUDID";
inline constexpr const char* kSharedUDIDSlotKey = "SharedUDID_slot";
inline constexpr const char* kSharedUDIDAppUIDKey = "SharedUDID_appUID";
inline constexpr const char* kSharedUDIDTSKey = "SharedUDID_createdTS";
inline constexpr const char* kSharedUDIDOOTSKey = "SharedUDID_optOutTS";
inline constexpr const char* kSharedUDIDDomain = "org.SharedUDID";
inline constexpr const char* kSharedUDIDSlotPBPrefix = "org.SharedUDID.slot.";
inline constexpr int kSharedUDIDSlotCount = 100;
// The user-info key of the error reports.
inline constexpr const char* kSharedUDIDDescriptionKey = "description";

// A device identifier that the apps on the device agree on: 40 lower-case hexadecimal digits
// (40 zeros for an app that opted out). Each app keeps its own copy in its defaults store and
// publishes a copy into one of 100 persistent pasteboards shared by every app ("slots"); an app
// that has no copy yet adopts the value most slots carry, or makes a fresh one.
// One store object serves one client of an app: the first lookup reads the defaults and every
// slot; later lookups answer the cached value until setOptOut clears it. Safe from any thread:
// every lookup and opt-out of every store in the process holds one lock from the cache check
// through scanning, choosing, publishing and saving, so two clients of one app that look the
// value up at the same moment (the install tracker on its queue, the connect client on the
// main thread) answer the same value. Never throws; the outcome is the value and the error
// report.
class SharedUDIDStore {
public:
    enum class FreshSource {
        NewUUID,              // the text of a new UUID
        GloballyUniqueString, // the process's globally unique string
    };
    using RandomSource = std::function<std::uint32_t()>;

    // `defaults` is the app's store; null means the standard store, looked up at each call.
    explicit SharedUDIDStore(FreshSource source, UserDefaults* defaults = nullptr,
                             RandomSource random = nullptr);

    std::string value() { return valueWithError(nullptr); }
    // Fills `error` (when not null) with the domain "org.SharedUDID", the outcome's code
    // (0 found or cached, 1 opted out, 2 discrepancy) and its message under "description".
    std::string valueWithError(Error* error);
    void setOptOut(bool optOut);
    // How many slots exist and carry a non-empty value.
    int getSharedUDIDSlotCount() const;

    std::string _generateFreshSharedUDID() const;
    // Always a dictionary: empty when the slot has no item of the SharedUDID type, the item
    // cannot be decoded, or it does not hold a dictionary.
    static Dictionary _getDictFromPasteboard(const Pasteboard& pasteboard);
    static bool _setDictForPasteboard(const Dictionary& dict, Pasteboard& pasteboard);

    static std::string slotName(int index);
    static std::string optedOutValue();

    // Test seams, for forcing two lookups to meet: `afterScan` runs, when set, inside a lookup
    // that holds the lock, after the slots were read and before a value is chosen and
    // published; `lockContended` runs, when set, in a lookup that finds the lock taken, before
    // it waits. Set them while no lookup runs.
    struct Hooks {
        std::function<void()> afterScan;
        std::function<void()> lockContended;
    };
    static Hooks& hooks();

private:
    // Holds the process-wide lookup lock.
    static std::unique_lock<std::mutex> lockLookups();
    std::string lookUp(Error* error);
    UserDefaults& defaults() const;

    FreshSource source_;
    UserDefaults* defaults_;
    RandomSource random_;
    std::string cache_; // guarded by the lookup lock
};

} // namespace quillet
