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
// One store object serves one app: the first lookup reads the defaults and every slot; later
// lookups answer the cached value until setOptOut clears it. The cache is guarded, so a store
// may be asked from any thread (a lookup itself takes no lock: the slots are shared with other
// processes anyway). Never throws; the outcome is the value and the error report.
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

private:
    UserDefaults& defaults() const;
    void cache(const std::string& value);

    FreshSource source_;
    UserDefaults* defaults_;
    RandomSource random_;
    mutable std::mutex cacheMutex_;
    std::string cache_;
};

} // namespace quillet
