/*
 * Keeps one identifier that apps on the device share. It is stored in this app's defaults
 * dictionary and copied into numbered, named pasteboard slots. lookUp runs under a lock shared by
 * every store in the process: it reads the local dictionary, scans every slot and counts the
 * values found, then keeps the local value, else the most frequent slot value, else a fresh one.
 * It then claims a free slot, saves, and caches the answer. setOptOut stamps or removes an opt-out
 * date in the local dictionary and the app's own slot, then clears the cache so that the next
 * lookup answers from the stored data again.
 */
#include "identity/SharedUDIDStore.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/pasteboard/Pasteboard.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

namespace {

constexpr const char* kCachedMessage = "SharedUDID in cache from first call";
constexpr const char* kRetrievedMessage = "SharedUDID succesfully retrieved";
constexpr const char* kDiscrepancyMessage =
    "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; one of the "
    "apps on the device is most likely corrupting the SharedUDID protocol";

// The codes used below are 0 for a cached or retrieved value, 1 for an opted-out app, and 2 for a
// difference between the local value and the slots.
Error report(std::int64_t code, std::string message) {
    return Error{kSharedUDIDDomain, code, Dictionary{{kSharedUDIDDescriptionKey, Value(message)}}};
}

// A date as the platform describes one in messages: "2024-05-01 12:00:00 +0000".
std::string describeDate(Date date) {
    // The cast drops any fraction of a second.
    std::time_t seconds = static_cast<std::time_t>(date.secondsSince1970);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

Date now() {
    return Date::at(RunLoop::main().wallNow());
}

// A slot's or the local dictionary's value. An empty text is no value: adopting it would
// break the promise that a lookup never answers an empty identifier.
std::optional<std::string> storedValue(const Dictionary& dict) {
    const Value* value = dict.find(kSharedUDIDKey);
    if (!value || !value->isString() || value->asString().empty()) return std::nullopt;
    return std::string(value->asString());
}

} // namespace

SharedUDIDStore::SharedUDIDStore(FreshSource source, UserDefaults* defaults, RandomSource random)
    : source_(source), defaults_(defaults),
      random_(random ? std::move(random) : RandomSource(randomUInt32)) {}

UserDefaults& SharedUDIDStore::defaults() const {
    return defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
}

// Each hook is called only when it is set.
SharedUDIDStore::Hooks& SharedUDIDStore::hooks() {
    static auto* hooks = new Hooks(); // never destroyed
    return *hooks;
}

std::unique_lock<std::mutex> SharedUDIDStore::lockLookups() {
    // One lock for every client of the process: they share the stored dictionary and slots.
    static auto* mutex = new std::mutex(); // never destroyed: a lookup may run at exit
    // Trying the lock first means lockContended is called only when another lookup holds it; the
    // caller then waits as usual.
    std::unique_lock lock(*mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (hooks().lockContended) hooks().lockContended();
        lock.lock();
    }
    return lock;
}

std::string SharedUDIDStore::slotName(int index) {
    return kSharedUDIDSlotPBPrefix + std::to_string(index);
}

std::string SharedUDIDStore::optedOutValue() {
    char text[41];
    // Forty zero digits, the same length as a generated value, so an opted-out answer keeps the
    // format.
    std::snprintf(text, sizeof text, "%040x", 0);
    return text;
}

std::string SharedUDIDStore::_generateFreshSharedUDID() const {
    std::string source = source_ == FreshSource::NewUUID ? UUID::createString()
                                                         : ProcessInfo::globallyUniqueString();
    // The 16 digest bytes give 32 hexadecimal digits, and the random number gives 8 more: 40 in
    // all.
    Bytes d = Digest::md5(source);
    // Modulo 2^32 - 1, as every app of the protocol does: only 0xFFFFFFFF changes (to 0).
    std::uint32_t r = random_() % 4294967295u;
    char text[41];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%08x", d[0],
                  d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13],
                  d[14], d[15], r);
    return text;
}

Dictionary SharedUDIDStore::_getDictFromPasteboard(const Pasteboard& pasteboard) {
    auto data = pasteboard.dataForPasteboardType(kSharedUDIDDomain);
    // Missing data, an unreadable archive and a value that is not a dictionary all give an empty
    // dictionary, which storedValue treats as a slot with no value.
    if (!data) return {};
    auto decoded = KeyedArchiver::unarchive(*data);
    if (!decoded || !decoded->isDictionary()) return {};
    return decoded->asDictionary();
}

bool SharedUDIDStore::_setDictForPasteboard(const Dictionary& dict, Pasteboard& pasteboard) {
    auto data = KeyedArchiver::archivedData(Value(dict));
    return data && pasteboard.setDataForPasteboardType(*data, kSharedUDIDDomain);
}

std::string SharedUDIDStore::valueWithError(Error* error) {
    // lookUp expects the lock to be held; setOptOut takes the same lock before it calls lookUp.
    auto lock = lockLookups();
    return lookUp(error);
}

std::string SharedUDIDStore::lookUp(Error* error) {
    // The cache belongs to this store and holds either the chosen value or, after an opt-out, the
    // zero value; later calls answer it with code 0 without reading storage.
    if (!cache_.empty()) {
        setError(error, report(0, kCachedMessage));
        return cache_;
    }
    UserDefaults& store = defaults();

    auto topLevelAppUID = store.objectForKey(kSharedUDIDAppUIDKey);
    // Without a stored app id, a new UUID is made; it is saved only when the local dictionary is
    // created below.
    std::string appUID = topLevelAppUID && topLevelAppUID->isString()
                             ? std::string(topLevelAppUID->asString())
                             : UUID::createString();

    // Anything but a dictionary under the key is not read, and is replaced below.
    std::optional<Dictionary> local;
    std::optional<std::string> localValue;
    std::optional<std::string> ownSlot;
    std::optional<Date> optOutDate;
    if (auto stored = store.objectForKey(kSharedUDIDKey); stored && stored->isDictionary()) {
        local = stored->asDictionary();
        localValue = storedValue(*local);
        if (const Value* slot = local->find(kSharedUDIDSlotKey); slot && slot->isString())
            ownSlot = std::string(slot->asString());
        if (const Value* date = local->find(kSharedUDIDOOTSKey); date && date->isDate())
            optOutDate = date->asDate();
    }

    std::vector<std::pair<std::string, int>> frequency;
    frequency.reserve(kSharedUDIDSlotCount);
    std::optional<std::string> availableSlot;
    // A slot that does not exist or holds no value can be claimed; the first such slot in slot
    // order is kept.
    for (int n = 0; n < kSharedUDIDSlotCount; ++n) {
        std::string name = slotName(n);
        // Create::No keeps the scan from making pasteboards for empty slots.
        auto pasteboard = Pasteboard::pasteboardWithName(name, Pasteboard::Create::No);
        if (!pasteboard) {
            if (!availableSlot) availableSlot = name;
            continue;
        }
        Dictionary dict = _getDictFromPasteboard(*pasteboard);
        if (auto value = storedValue(dict)) {
            auto counted = std::find_if(frequency.begin(), frequency.end(),
                                        [&](const auto& entry) { return entry.first == *value; });
            if (counted == frequency.end())
                frequency.emplace_back(*value, 1);
            else
                ++counted->second;
        } else if (!availableSlot) {
            availableSlot = name;
        }
        const Value* slotAppUID = dict.find(kSharedUDIDAppUIDKey);
        if (slotAppUID && slotAppUID->isString() && slotAppUID->asString() == appUID) {
            // A slot carrying this app's id counts as its own slot, whatever slot name the local
            // dictionary recorded.
            ownSlot = name;
            // A slot can end an opt-out, never start one.
            if (optOutDate) {
                const Value* date = dict.find(kSharedUDIDOOTSKey);
                optOutDate = date && date->isDate() ? std::optional(date->asDate()) : std::nullopt;
            }
        }
    }

    // afterScan runs after every read and before any write.
    if (hooks().afterScan) hooks().afterScan();

    // Among equal counts the value met first in slot order wins.
    std::optional<std::string> mostReliable;
    int highest = 0;
    for (const auto& [value, count] : frequency) {
        // The strict > keeps the earlier value on a tie: with counts of A 2 and B 2, A is chosen.
        if (count > highest) {
            mostReliable = value;
            highest = count;
        }
    }

    std::string result;
    bool discrepancy = false;
    bool save = false;
    // A local value wins even when most slots disagree; the disagreement is only reported, as code
    // 2.
    if (localValue) {
        result = *localValue;
        discrepancy = mostReliable && *mostReliable != result;
    } else {
        // A fresh value is made only when no slot holds one.
        result = mostReliable ? *mostReliable : _generateFreshSharedUDID();
        if (!local) {
            local.emplace();
            local->reserve(4);
            local->append(kSharedUDIDKey, Value(result));
            local->append(kSharedUDIDAppUIDKey, Value(appUID));
            local->append(kSharedUDIDTSKey, Value(now()));
        } else {
            // A local dictionary without a value keeps the one chosen now, so the next launch
            // answers the same identifier instead of choosing again.
            local->set(kSharedUDIDKey, Value(result));
        }
        save = true;
    }

    // An app claims a free slot only if it has no slot yet, or if the free slot is already its
    // own. With its own valued slot at 3 and slot 1 free, nothing is written.
    if (availableSlot && (!ownSlot || *availableSlot == *ownSlot)) {
        if (auto pasteboard =
                Pasteboard::pasteboardWithName(*availableSlot, Pasteboard::Create::Yes)) {
            (void)pasteboard->setPersistent(true); // no failure reaches the caller
            // The slot name is set in the local dictionary before it is copied, so both record the
            // same slot.
            local->set(kSharedUDIDSlotKey, Value(*availableSlot));
            save = true;
            _setDictForPasteboard(*local, *pasteboard);
        }
    }

    // The defaults are saved only when a value was chosen or a slot claimed; a lookup that only
    // reads leaves them untouched.
    if (save) store.setObject(Value(*local), kSharedUDIDKey);

    // Saving happens first, so an opted-out app still stores its chosen value; only the answer
    // becomes the zero value.
    if (optOutDate) {
        setError(error,
                 report(1, "Application with unique id " + appUID +
                               " is opted-out from SharedUDID as of " + describeDate(*optOutDate)));
        cache_ = optedOutValue();
        return cache_;
    }
    setError(error, discrepancy ? report(2, kDiscrepancyMessage) : report(0, kRetrievedMessage));
    cache_ = result;
    return result;
}

void SharedUDIDStore::setOptOut(bool optOut) {
    auto lock = lockLookups();
    // The lookup first makes sure the local dictionary exists and, where possible, the app's slot,
    // before the opt-out date is changed.
    lookUp(nullptr);
    UserDefaults& store = defaults();
    Dictionary dict;
    if (auto stored = store.objectForKey(kSharedUDIDKey); stored && stored->isDictionary())
        dict = stored->asDictionary();
    else
        dict.reserve(2);
    if (optOut)
        dict.set(kSharedUDIDOOTSKey, Value(now()));
    else
        dict.erase(kSharedUDIDOOTSKey);
    // The app's own slot carries its unique id, and a slot with that id and no opt-out date
    // ends an opt-out at the next lookup; so the slot follows the choice, or opting out would
    // not hold for an app whose unique id is stable.
    const Value* slotName = dict.find(kSharedUDIDSlotKey);
    const Value* appUID = dict.find(kSharedUDIDAppUIDKey);
    if (slotName && slotName->isString() && appUID) {
        auto pasteboard =
            Pasteboard::pasteboardWithName(slotName->asString(), Pasteboard::Create::No);
        if (pasteboard) {
            const Value* slotAppUID =
                _getDictFromPasteboard(*pasteboard).find(kSharedUDIDAppUIDKey);
            // The slot is rewritten only when it still carries this app's id, so a slot that holds
            // another app's id keeps that app's data.
            if (slotAppUID && *slotAppUID == *appUID) _setDictForPasteboard(dict, *pasteboard);
        }
    }
    store.setObject(Value(std::move(dict)), kSharedUDIDKey);
    // Clearing the cache makes the next lookup read the new choice, including an ended opt-out.
    cache_.clear();
}

int SharedUDIDStore::getSharedUDIDSlotCount() const {
    // Counts the slots that hold a non-empty value; it takes no lookup lock.
    int count = 0;
    for (int n = 0; n < kSharedUDIDSlotCount; ++n) {
        auto pasteboard = Pasteboard::pasteboardWithName(slotName(n), Pasteboard::Create::No);
        if (pasteboard && storedValue(_getDictFromPasteboard(*pasteboard))) ++count;
    }
    return count;
}

} // namespace quillet
