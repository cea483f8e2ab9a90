/*
 * Exercises SharedUDIDStore, which settles on one 40-hex-digit value per device and keeps it in
 * two places: each app's UserDefaults dictionary under kSharedUDIDKey, and numbered persistent
 * pasteboard slots shared by all apps under DeviceHome. The fixture gives each test a temporary
 * device home and a manual clock fixed at kNow. App pairs a preferences file with a store reading
 * it, so several apps can run in one process. The tests expect a lookup to prefer the local value,
 * else to adopt the most common slot value or make a fresh one, and then to copy the app's
 * dictionary into the first available slot. Error code 0 means success, 1 opted out and 2 a
 * discrepancy.
 */
#include "identity/SharedUDID.h"

#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/pasteboard/Pasteboard.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace quillet {
namespace {

constexpr double kNow = 1'700'000'000.0; // 2023-11-14 22:13:20 UTC
// kX and kY are two distinct well-formed values, so a test can tell which one a store adopted.
// kZeros is what an opted-out app receives, as SlotNames confirms.
const std::string kX = "1111111111111111111111111111111111111111";
const std::string kY = "2222222222222222222222222222222222222222";
const std::string kZeros(40, '0');

// Matches the shape of every value the store hands out: exactly 40 lowercase hex digits and
// nothing else.
bool isSharedUDIDValue(const std::string& value) {
    return std::regex_match(value, std::regex("[0-9a-f]{40}"));
}

// One app on the device: its own preferences file, its own store and value cache.
struct App {
    // defaults is declared before store, so it is built first and its address is valid when the
    // store receives it. A non-null random replaces the store's own random draws.
    App(const std::string& preferences,
        SharedUDIDStore::FreshSource source = SharedUDIDStore::FreshSource::NewUUID,
        SharedUDIDStore::RandomSource random = nullptr)
        : defaults(preferences), store(source, &defaults, std::move(random)) {}

    // Yields an empty dictionary when the key is absent or holds another type, so callers always
    // get a Dictionary to search.
    Dictionary local() const {
        auto stored = defaults.objectForKey(kSharedUDIDKey);
        return stored && stored->isDictionary() ? stored->asDictionary() : Dictionary{};
    }

    UserDefaults defaults;
    SharedUDIDStore store;
};

class SharedUDIDTest : public ::testing::Test {
protected:
    // Each test configures the device home under its own temporary directory, so slots written by
    // one test never show up in another.
    void SetUp() override { DeviceHome::configure(home.path() + "/device", "com.example.first"); }
    // The hooks are static and capture a test's locals, so they are reset to keep them from firing
    // in a later test.
    void TearDown() override { SharedUDIDStore::hooks() = {}; }

    std::unique_ptr<App> app(const std::string& name,
                             SharedUDIDStore::RandomSource random = nullptr) {
        return std::make_unique<App>(home.path() + "/" + name + ".plist",
                                     SharedUDIDStore::FreshSource::NewUUID, std::move(random));
    }

    // Create::No keeps a read from creating the slot. A null result therefore means the slot was
    // never written, which EXPECT_FALSE(slot(n)) relies on.
    static std::shared_ptr<Pasteboard> slot(int n) {
        return Pasteboard::pasteboardWithName(SharedUDIDStore::slotName(n), Pasteboard::Create::No);
    }
    // Decodes a slot with the store's own reader. A missing slot reads as an empty dictionary.
    static Dictionary slotDict(int n) {
        auto pasteboard = slot(n);
        return pasteboard ? SharedUDIDStore::_getDictFromPasteboard(*pasteboard) : Dictionary{};
    }
    // Planted slots are made persistent like the store's own slots, then filled through the
    // store's encoder so the store can read them back.
    static void writeSlot(int n, const Dictionary& dict) {
        auto pasteboard =
            Pasteboard::pasteboardWithName(SharedUDIDStore::slotName(n), Pasteboard::Create::Yes);
        ASSERT_TRUE(pasteboard && pasteboard->setPersistent(true));
        ASSERT_TRUE(SharedUDIDStore::_setDictForPasteboard(dict, *pasteboard));
    }
    static void writeSlotValue(int n, const std::string& value, const std::string& appUID = "") {
        Dictionary dict{{kSharedUDIDKey, Value(value)}};
        if (!appUID.empty()) dict.set(kSharedUDIDAppUIDKey, Value(appUID));
        writeSlot(n, dict);
    }
    // Writes raw bytes under the domain type, skipping the encoder, so slots can hold content that
    // does not decode.
    static void writeSlotBytes(int n, const Bytes& bytes) {
        auto pasteboard =
            Pasteboard::pasteboardWithName(SharedUDIDStore::slotName(n), Pasteboard::Create::Yes);
        ASSERT_TRUE(pasteboard && pasteboard->setPersistent(true));
        ASSERT_TRUE(pasteboard->setDataForPasteboardType(bytes, kSharedUDIDDomain));
    }

    testing::TempDirectory home;
    // The manual clock fixed at kNow makes every stored timestamp equal Date{kNow}, which the
    // tests compare exactly.
    PlatformEnvironment environment{TimeSource::Manual, wallTimeSince1970(kNow)};
};

TEST_F(SharedUDIDTest, FreshDeviceMakesAValueAndPublishesItInSlotZero) {
    auto first = app("first");
    Error error;
    std::string value = first->store.valueWithError(&error);
    EXPECT_TRUE(isSharedUDIDValue(value)) << value;
    // Even a successful lookup fills the error, with the domain, code 0 and a description.
    EXPECT_EQ(error.domain, "org.SharedUDID");
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.userInfo,
              (Dictionary{{"description", Value("SharedUDID succesfully retrieved")}}));

    Dictionary local = first->local();
    // Four entries: the value, a 36-character app unique id, the timestamp and the name of the
    // slot written.
    EXPECT_EQ(local.size(), 4u);
    EXPECT_EQ(local.find(kSharedUDIDKey)->asString(), value);
    EXPECT_EQ(local.find(kSharedUDIDAppUIDKey)->asString().size(), 36u);
    EXPECT_EQ(local.find(kSharedUDIDTSKey)->asDate(), Date{kNow});
    EXPECT_EQ(local.find(kSharedUDIDSlotKey)->asString(), "org.SharedUDID.slot.0");

    ASSERT_TRUE(slot(0));
    EXPECT_TRUE(slot(0)->isPersistent());
    // The slot holds a copy of the app's whole local dictionary, not just the value.
    EXPECT_EQ(slotDict(0), local);
    EXPECT_FALSE(slot(1));
    EXPECT_EQ(first->store.getSharedUDIDSlotCount(), 1);
}

TEST_F(SharedUDIDTest, OtherAppsAdoptTheValueAndTakeTheNextSlots) {
    auto first = app("first");
    auto second = app("second");
    auto third = app("third");
    std::string value = first->store.value();
    Error error;
    EXPECT_EQ(second->store.valueWithError(&error), value);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(third->store.value(), value);
    // Each new app takes the lowest unused slot. The first app took 0, so the second writes 1 and
    // the third writes 2, each under its own app unique id.
    EXPECT_EQ(second->local().find(kSharedUDIDSlotKey)->asString(), "org.SharedUDID.slot.1");
    EXPECT_EQ(third->local().find(kSharedUDIDSlotKey)->asString(), "org.SharedUDID.slot.2");
    EXPECT_NE(second->local().find(kSharedUDIDAppUIDKey)->asString(),
              first->local().find(kSharedUDIDAppUIDKey)->asString());
    EXPECT_EQ(first->store.getSharedUDIDSlotCount(), 3);
}

TEST_F(SharedUDIDTest, NextLaunchOfAnAppAnswersItsValueWithoutTakingAnotherSlot) {
    // The temporary App is destroyed at once, leaving only its preferences file. The relaunched
    // App reads that file with an empty cache.
    std::string value = app("first")->store.value();
    auto relaunched = app("first");
    Error error;
    EXPECT_EQ(relaunched->store.valueWithError(&error), value);
    EXPECT_EQ(error.code, 0);
    // The local dictionary already names slot 0, so the relaunch writes no new slot.
    EXPECT_FALSE(slot(1));
    // Its own slot lost: the first available slot is its own again and is written.
    ASSERT_TRUE(Pasteboard::removePasteboardWithName(SharedUDIDStore::slotName(0)));
    // Removing slot 0 makes it available again, and the relaunch writes its own dictionary back
    // into it.
    EXPECT_EQ(app("first")->store.value(), value);
    EXPECT_EQ(slotDict(0).find(kSharedUDIDKey)->asString(), value);
}

// Which value a new app adopts and which slot it writes, for various slot contents.
TEST_F(SharedUDIDTest, AdoptionTable) {
    // Bytes that are not an archive, and a valid archive of an array, are the two ways a slot can
    // fail to yield a dictionary. The table expects both to count as available.
    const Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    const Bytes notADictionary = *KeyedArchiver::archivedData(Value(Array{Value(kY)}));
    struct SlotContent {
        int index;
        std::optional<std::string> value; // nullopt: the bytes below
        Bytes bytes;
    };
    // Each case gives slot contents, the value a new app should end with, and the slot it should
    // write. In "the majority wins", slots 0 to 3 hold Y, X, X, X; X leads three to one and is
    // adopted, and slot 4 is the first free slot. In "equal counts", Y and X tie at one each, and
    // Y wins because slot 0 is met first.
    struct Case {
        const char* name;
        std::vector<SlotContent> slots;
        std::string adopted; // empty: a fresh value
        int writtenSlot;
    } cases[] = {
        {"slots 0 and 1 carry values, 2 is missing", {{0, kX, {}}, {1, kX, {}}}, kX, 2},
        {"the majority wins", {{0, kY, {}}, {1, kX, {}}, {2, kX, {}}, {3, kX, {}}}, kX, 4},
        {"a gap is filled first", {{0, kX, {}}, {2, kY, {}}, {3, kY, {}}}, kY, 1},
        {"an undecodable slot is available", {{0, std::nullopt, garbage}, {1, kX, {}}}, kX, 0},
        {"a slot without a dictionary is available",
         {{0, kX, {}}, {1, std::nullopt, notADictionary}},
         kX,
         1},
        {"an empty value is no value", {{0, "", {}}, {1, "", {}}, {2, kY, {}}}, kY, 0},
        {"only unusable slots: a fresh value", {{0, std::nullopt, garbage}}, "", 0},
        {"equal counts: the value met first", {{0, kY, {}}, {1, kX, {}}}, kY, 2},
    };
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate device directory per case gives each case empty slots. Otherwise slots left
        // by earlier cases would change the counts.
        DeviceHome::configure(home.path() + "/device" + std::to_string(caseNumber), "com.example");
        for (const auto& content : c.slots) {
            if (content.value)
                writeSlotValue(content.index, *content.value);
            else
                writeSlotBytes(content.index, content.bytes);
        }
        // caseNumber is incremented only here, after its use for the device directory, so both
        // names carry the same number.
        auto newcomer = app("newcomer" + std::to_string(caseNumber++));
        Error error;
        std::string value = newcomer->store.valueWithError(&error);
        EXPECT_EQ(error.code, 0);
        if (c.adopted.empty()) {
            EXPECT_TRUE(isSharedUDIDValue(value)) << value;
        } else {
            EXPECT_EQ(value, c.adopted);
        }
        EXPECT_EQ(newcomer->local().find(kSharedUDIDSlotKey)->asString(),
                  SharedUDIDStore::slotName(c.writtenSlot));
        // The chosen slot must now hold whatever value was adopted.
        EXPECT_EQ(slotDict(c.writtenSlot).find(kSharedUDIDKey)->asString(), value);
    }
}

TEST_F(SharedUDIDTest, LocalValueWinsOverTheSlotsAndReportsTheDiscrepancy) {
    auto first = app("first");
    // The local dictionary holds X and names slot 9, which is never written, while slots 0 and 1
    // hold Y.
    first->defaults.setObject(
        Value(Dictionary{{kSharedUDIDKey, Value(kX)},
                         {kSharedUDIDSlotKey, Value("org.SharedUDID.slot.9")}}),
        kSharedUDIDKey);
    writeSlotValue(0, kY);
    writeSlotValue(1, kY);
    Error error;
    EXPECT_EQ(first->store.valueWithError(&error), kX);
    // The local value is returned despite the majority in the slots, and code 2 reports that the
    // slots disagree with it.
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.userInfo.find("description")->asString(),
              "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; one "
              "of the apps on the device is most likely corrupting the SharedUDID protocol");
    // The app already names a slot, so it writes nothing, even though slot 2 is free and its named
    // slot 9 is empty.
    EXPECT_FALSE(slot(2)); // it owns slot 9 already: nothing is written
}

TEST_F(SharedUDIDTest, SecondLookupAnswersTheCacheWithoutReadingAnything) {
    auto first = app("first");
    std::string value = first->store.value();
    // Deleting the pasteboards directory and the local entry leaves nothing to read, so a correct
    // answer can come only from the store's in-memory cache.
    ASSERT_TRUE(FileManager::removeItem(DeviceHome::current().pasteboardsDirectory()));
    first->defaults.removeObjectForKey(kSharedUDIDKey);
    Error error;
    EXPECT_EQ(first->store.valueWithError(&error), value);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.userInfo.find("description")->asString(),
              "SharedUDID in cache from first call");
    // The cached lookup must not recreate the directory or the entry, so it made no reads or
    // writes there.
    EXPECT_FALSE(FileManager::fileExists(DeviceHome::current().pasteboardsDirectory()));
    EXPECT_FALSE(first->defaults.objectForKey(kSharedUDIDKey));
}

TEST_F(SharedUDIDTest, OptingOutAndBackIn) {
    auto first = app("first");
    auto second = app("second");
    // A known app unique id lets the opt-out message below be compared exactly.
    first->defaults.setObject(Value("APP-ONE"), kSharedUDIDAppUIDKey);
    std::string value = first->store.value();
    std::string othersValue = second->store.value();

    // Opting out stamps kSharedUDIDOOTSKey in the local dictionary with the current time, and the
    // slot the app owns is rewritten to match.
    first->store.setOptOut(true);
    EXPECT_EQ(first->local().find(kSharedUDIDOOTSKey)->asDate(), Date{kNow});
    // Its slot follows, so the slot carrying its unique id does not end the opt-out.
    EXPECT_EQ(slotDict(0), first->local());
    Error error;
    // The opted-out app gets kZeros with code 1. The repeated call is served from the cache, so it
    // reports code 0.
    EXPECT_EQ(first->store.valueWithError(&error), kZeros);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.userInfo.find("description")->asString(),
              "Application with unique id APP-ONE is opted-out from SharedUDID as of 2023-11-14 "
              "22:13:20 +0000");
    EXPECT_EQ(first->store.valueWithError(&error), kZeros);
    EXPECT_EQ(error.code, 0); // from the cache
    // Only this app is affected: another app keeps its value, and a new app still adopts the
    // original value from the slots.
    EXPECT_EQ(second->store.value(), othersValue);
    EXPECT_EQ(app("third")->store.value(), value); // the slots still carry the value

    // Opting back in removes the stamp from both the local dictionary and the slot, and the
    // original value comes back.
    first->store.setOptOut(false);
    EXPECT_FALSE(first->local().contains(kSharedUDIDOOTSKey));
    EXPECT_FALSE(slotDict(0).contains(kSharedUDIDOOTSKey));
    EXPECT_EQ(first->store.valueWithError(&error), value);
    EXPECT_EQ(error.code, 0);
}

// A slot carrying this app's unique id can end an opt-out, never start one.
TEST_F(SharedUDIDTest, OptOutAgainstSlotsCarryingTheAppsUniqueId) {
    // This is 100 seconds before kNow, so the time in the message shows whether the stamp came
    // from the slot or from the local entry at kNow.
    const Date optedOut{kNow - 100};
    // Each case crosses a local opt-out stamp with a slot that carries this app's unique id and
    // perhaps its own stamp. The expected results opt the app out only when both carry a stamp.
    struct Case {
        const char* name;
        bool optedOutLocally;
        std::optional<Date> slotOptOut;
        bool expectOptedOut;
    } cases[] = {
        {"slot without opt-out ends it", true, std::nullopt, false},
        {"slot with opt-out keeps it", true, optedOut, true},
        {"slot with opt-out does not start it", false, optedOut, false},
        {"no opt-out anywhere", false, std::nullopt, false},
    };
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHome::configure(home.path() + "/optout" + std::to_string(caseNumber), "com.example");
        auto subject = app("subject" + std::to_string(caseNumber++));
        subject->defaults.setObject(Value("APP-ONE"), kSharedUDIDAppUIDKey);
        // "elsewhere" is not a slot name, so the local dictionary points to no real slot. Slot 0,
        // which carries the same app unique id, is then treated as the app's own, as the check on
        // slot 1 below expects.
        Dictionary local{{kSharedUDIDKey, Value(kX)}, {kSharedUDIDSlotKey, Value("elsewhere")}};
        if (c.optedOutLocally) local.set(kSharedUDIDOOTSKey, Value(Date{kNow}));
        subject->defaults.setObject(Value(local), kSharedUDIDKey);
        Dictionary slotContent{{kSharedUDIDKey, Value(kX)},
                               {kSharedUDIDAppUIDKey, Value("APP-ONE")}};
        if (c.slotOptOut) slotContent.set(kSharedUDIDOOTSKey, Value(*c.slotOptOut));
        writeSlot(0, slotContent);
        Error error;
        std::string value = subject->store.valueWithError(&error);
        EXPECT_EQ(value, c.expectOptedOut ? kZeros : kX);
        EXPECT_EQ(error.code, c.expectOptedOut ? 1 : 0);
        if (c.expectOptedOut) {
            // The date reported is the slot's.
            EXPECT_NE(error.userInfo.find("description")->asString().find("22:11:40 +0000"),
                      std::string::npos);
        }
        // Its own slot is slot 0 now, so the free slot 1 is not written.
        EXPECT_FALSE(slot(1));
    }
}

TEST_F(SharedUDIDTest, FreshValueDigestsAndAppendsTheReducedRandomNumber) {
    // Each draw is a 32-bit random number, and the last 8 hex digits of a fresh value show it
    // after reduction. The largest draw, 0xFFFFFFFF, becomes 00000000, while 0xFFFFFFFE and
    // smaller draws pass through unchanged.
    struct Case {
        std::uint32_t draw;
        const char* tail;
    } cases[] = {
        {0xFFFFFFFFu, "00000000"},
        {0xFFFFFFFEu, "fffffffe"},
        {0x0000ABCDu, "0000abcd"},
        {0u, "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        // Both fresh sources must give the same 40-digit shape and the same tail. Only the first
        // 32 digits vary between calls, as checked below.
        for (auto source : {SharedUDIDStore::FreshSource::NewUUID,
                            SharedUDIDStore::FreshSource::GloballyUniqueString}) {
            // The store gets no defaults, because only the generator is called here, not a lookup.
            SharedUDIDStore store(source, nullptr, [&] { return c.draw; });
            std::string fresh = store._generateFreshSharedUDID();
            EXPECT_TRUE(isSharedUDIDValue(fresh)) << fresh;
            EXPECT_EQ(fresh.substr(32), c.tail);
        }
    }
    SharedUDIDStore store(SharedUDIDStore::FreshSource::NewUUID);
    EXPECT_NE(store._generateFreshSharedUDID().substr(0, 32),
              store._generateFreshSharedUDID().substr(0, 32));
    // Through a full lookup, the app's random source reaches the stored value as well.
    auto drawsMax = app("max", [] { return 0xFFFFFFFFu; });
    EXPECT_EQ(drawsMax->store.value().substr(32), "00000000");
}

TEST_F(SharedUDIDTest, AllSlotsTakenMeansNoSlotIsWritten) {
    // Every slot is filled, 60 with X and the rest with Y. X wins by majority and no slot is left
    // to write. The count of 100 below is the number of slots, since every one holds a non-empty
    // value.
    for (int n = 0; n < kSharedUDIDSlotCount; ++n)
        writeSlotValue(n, n < 60 ? kX : kY);
    auto late = app("late");
    EXPECT_EQ(late->store.value(), kX);
    // With no free slot, the local dictionary keeps the value but no slot name.
    EXPECT_FALSE(late->local().contains(kSharedUDIDSlotKey));
    EXPECT_EQ(late->local().find(kSharedUDIDKey)->asString(), kX);
    EXPECT_EQ(late->store.getSharedUDIDSlotCount(), 100);
}

TEST_F(SharedUDIDTest, StoredEntryThatIsNotADictionaryIsReplaced) {
    auto first = app("first");
    // A local entry of another type is treated as absent and replaced by a proper dictionary.
    first->defaults.setObject(Value("not a dictionary"), kSharedUDIDKey);
    std::string value = first->store.value();
    EXPECT_TRUE(isSharedUDIDValue(value));
    EXPECT_EQ(first->local().find(kSharedUDIDKey)->asString(), value);
}

TEST_F(SharedUDIDTest, LocalDictionaryWithoutAValueKeepsTheChosenOne) {
    auto first = app("first");
    // The dictionary holds only an opt-out stamp. setOptOut(false) removes it, leaving a
    // dictionary with no value.
    first->defaults.setObject(Value(Dictionary{{kSharedUDIDOOTSKey, Value(Date{kNow})}}),
                              kSharedUDIDKey);
    first->store.setOptOut(false);
    // The chosen value is stored into that dictionary, so a fresh App reading the same file
    // answers the same value.
    std::string value = first->store.value();
    EXPECT_TRUE(isSharedUDIDValue(value));
    EXPECT_EQ(first->local().find(kSharedUDIDKey)->asString(), value);
    EXPECT_EQ(app("first")->store.value(), value); // the next launch answers the same
}

TEST_F(SharedUDIDTest, SlotCountCountsOnlyNonEmptyValues) {
    // Only slots 0 and 99 hold non-empty values. An empty value, undecodable bytes and a
    // dictionary without a value do not count, which gives 2.
    writeSlotValue(0, kX);
    writeSlotValue(3, "");
    writeSlotBytes(4, {1, 2, 3});
    writeSlot(5, Dictionary{{kSharedUDIDAppUIDKey, Value("A")}});
    writeSlotValue(99, kY);
    EXPECT_EQ(app("counter")->store.getSharedUDIDSlotCount(), 2);
}

TEST_F(SharedUDIDTest, SlotNames) {
    EXPECT_EQ(SharedUDIDStore::slotName(0), "org.SharedUDID.slot.0");
    EXPECT_EQ(SharedUDIDStore::slotName(99), "org.SharedUDID.slot.99");
    EXPECT_EQ(SharedUDIDStore::optedOutValue(), kZeros);
}

// The three clients of one process share the stored value and keep their own caches.
TEST_F(SharedUDIDTest, ClientsOfOneProcessAgree) {
    // The three client classes use the standard defaults, so pointing them at a file in this
    // test's home keeps them away from files used earlier.
    UserDefaults::configureStandard(home.path() + "/standard.plist");
    // Earlier tests of this process may have filled the caches; opting in clears them.
    JXCSharedUDID::setOptOut(false);
    ARSharedUDID::setOptOut(false);
    PavoSharedUDID::setOptOut(false);
    std::string value = JXCSharedUDID::value();
    EXPECT_TRUE(isSharedUDIDValue(value));
    Error error;
    // The second client starts with an empty cache and reads the value the first one stored, so it
    // gives the same value with code 0.
    EXPECT_EQ(ARSharedUDID::valueWithError(&error), value);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(PavoSharedUDID::value(), value);
    EXPECT_EQ(JXCSharedUDID::valueWithError(&error), value);
    EXPECT_EQ(error.userInfo.find("description")->asString(),
              "SharedUDID in cache from first call");
    // The three clients share the standard defaults and together write a single slot.
    EXPECT_EQ(JXCSharedUDID::getSharedUDIDSlotCount(), 1);
    EXPECT_TRUE(isSharedUDIDValue(ARSharedUDID::_generateFreshSharedUDID()));
    EXPECT_TRUE(JXCSharedUDID::_getDictFromPasteboard(*slot(0)).contains(kSharedUDIDKey));
}

// The install tracker (on its queue) and the connect client (on the main thread) ask a fresh
// device at the same moment: the second lookup comes while the first is between reading the
// slots and publishing its choice. It must wait for that choice and answer it.
TEST_F(SharedUDIDTest, ClientsLookingUpAtOnceAgree) {
    // Empties the three clients' caches, then gives the process fresh defaults and no slots.
    UserDefaults::configureStandard(home.path() + "/earlier.plist");
    // Clearing the caches while a throwaway file is standard sends any writes from setOptOut
    // there, so standard.plist starts empty.
    JXCSharedUDID::setOptOut(false);
    ARSharedUDID::setOptOut(false);
    PavoSharedUDID::setOptOut(false);
    UserDefaults::configureStandard(home.path() + "/standard.plist");
    (void)FileManager::removeItem(DeviceHome::current().pasteboardsDirectory()); // if there
    // A slot count of zero confirms the device is fresh before the two lookups race.
    ASSERT_EQ(JXCSharedUDID::getSharedUDIDSlotCount(), 0);

    // A deadlock guard only: every wait ends as soon as the other side has signalled.
    constexpr auto kGuard = std::chrono::seconds(60);
    std::mutex mutex;
    std::condition_variable changed;
    // scans counts afterScan calls from both threads, and only the first call pauses.
    int scans = 0;
    bool firstInWindow = false;
    bool secondCame = false; // waiting for the first, or (without a lock) scanning beside it
    auto& hooks = SharedUDIDStore::hooks();
    // The first lookup to finish scanning sets firstInWindow, then waits until the second lookup
    // shows up, either by finishing its own scan or by finding the store's lock held.
    hooks.afterScan = [&] {
        std::unique_lock lock(mutex);
        if (++scans > 1) {
            secondCame = true;
            changed.notify_all();
            return;
        }
        firstInWindow = true;
        changed.notify_all();
        changed.wait_for(lock, kGuard, [&] { return secondCame; });
    };
    // Fires when the second lookup finds the lock taken. It frees the first lookup from its wait
    // so it can publish, and the second can then answer that choice.
    hooks.lockContended = [&] {
        std::lock_guard lock(mutex);
        secondCame = true;
        changed.notify_all();
    };

    std::string tracker;
    // The tracker lookup runs on its own thread. The main thread waits below until that lookup is
    // paused between scanning and publishing, and only then starts the connect lookup.
    std::jthread queue([&] { tracker = ARSharedUDID::value(); });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kGuard, [&] { return firstInWindow; }));
    }
    // This runs while the tracker is paused, so the two lookups overlap whichever hook fires.
    std::string connect = JXCSharedUDID::value();
    queue.join();
    // The hooks capture this test's locals, so they are cleared after join, once nothing else can
    // call them.
    hooks = {};

    EXPECT_TRUE(isSharedUDIDValue(tracker)) << tracker;
    EXPECT_EQ(connect, tracker);
    EXPECT_EQ(PavoSharedUDID::value(), tracker);
    // A single slot shows that both lookups ended on one published choice.
    EXPECT_EQ(JXCSharedUDID::getSharedUDIDSlotCount(), 1);
}

} // namespace
} // namespace quillet
