/*
 * Checks checkPavoProfile, which parses a JSON body and returns a list of problem strings together
 * with the parsed body. Each case in the first test starts from goodProfile(), applies one change
 * to the Dictionary and serialises it with jsonText. It then expects exactly the listed problems,
 * plus a body equal to the changed profile. Member order matters, so member and swap edit
 * dictionaries in place, either keeping their order or breaking it on purpose. The second test
 * feeds bodies that are not a usable object and checks only the first problem.
 */
#include "sandbox/PavoProfileCheck.h"

#include "sandbox/PavoProfileFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace quillet::testing {

using namespace sandbox;

namespace {

// Returns the named member as a nested object, so calls chain as in member(member(p, "device"),
// "identities"). The member must exist and be an object.
Dictionary& member(Dictionary& object, std::string_view name) {
    return object.find(name)->asDictionary();
}

// `object` with the members `first` and `second` swapped.
void swap(Dictionary& object, std::string_view first, std::string_view second) {
    // The new dictionary is built position by position, taking the other name and its value at
    // each swapped slot. For keys [a, first, b, second] the result is [a, second, b, first], and
    // each value stays with its own key.
    Dictionary swapped;
    for (const auto& [key, value] : object) {
        std::string_view name = key == first ? second : key == second ? first : key;
        swapped.append(std::string(name), *object.find(name));
    }
    // Assigning back replaces the object in place, so references taken through member() see the
    // new order.
    object = std::move(swapped);
}

TEST(PavoProfileCheck, AcceptsWhatTheGatheringMakesAndNamesEveryDeviation) {
    using Change = std::function<void(Dictionary&)>;
    struct Case {
        const char* name;
        Change change;
        std::vector<std::string> problems;
    };
    // A case with an empty list is a variant the check must accept. Each message names members by
    // their dotted path.
    const Case cases[] = {
        {"as gathered", [](Dictionary&) {}, {}},
        {"testing mode with ads",
         [](Dictionary& p) {
             p.append("testing", Value(Dictionary{{"response", Value("with_ads")}}));
         },
         {}},
        {"no network: the device ends after os_version",
         [](Dictionary& p) {
             // Dropping these four trailing device members together is accepted, which leaves
             // os_version last.
             for (const char* m : {"connection_speed", "identifier_for_advertising",
                                   "identifier_for_vendor", "limit_ad_tracking"})
                 member(p, "device").erase(m);
         },
         {}},
        {"no unique identifier: identities is empty",
         [](Dictionary& p) { member(member(p, "device"), "identities").clear(); },
         {}},
        {"system 5.1 with the advertising members empty",
         [](Dictionary& p) {
             // On system 5.1, the three advertising members are accepted as empty strings.
             Dictionary& d = member(p, "device");
             d.set("os_version", Value("5.1"));
             for (const char* m :
                  {"identifier_for_advertising", "identifier_for_vendor", "limit_ad_tracking"})
                 d.set(m, Value(""));
         },
         {}},
        {"a wrapping SDK's name",
         [](Dictionary& p) { member(p, "sdk").set("name", Value("unity-ios")); },
         {}},
        {"missing member",
         [](Dictionary& p) { member(p, "device").erase("model"); },
         {"missing device.model"}},
        {"missing object", [](Dictionary& p) { p.erase("app"); }, {"missing app"}},
        {"wrong order",
         [](Dictionary& p) { swap(member(p, "device"), "locale", "manufacturer"); },
         {"device.locale out of order (after device.manufacturer)"}},
        {"wrong order at the root",
         [](Dictionary& p) { swap(p, "sdk", "app"); },
         {"sdk out of order (after app)"}},
        {"a number for a string",
         [](Dictionary& p) { member(p, "device").set("os_version", Value(10)); },
         {"device.os_version is a number, not a string"}},
        {"a boolean for a string",
         [](Dictionary& p) { member(p, "app").set("release_mode", Value(true)); },
         {"app.release_mode is a boolean, not a string"}},
        {"an array for an object",
         [](Dictionary& p) { member(p, "device").set("identities", Value(Array{})); },
         {"device.identities is an array, not an object"}},
        {"an unexpected member",
         [](Dictionary& p) { member(p, "device").append("colour", Value("red")); },
         {"unexpected member device.colour"}},
        {"release mode as yes",
         [](Dictionary& p) { member(p, "app").set("release_mode", Value("yes")); },
         {"app.release_mode is \"yes\", not \"true\" or \"false\""}},
        {"a lower-case MAC address",
         [](Dictionary& p) {
             member(member(p, "device"), "identities")
                 .set("mac_address", Value("00:1a:2b:3c:4d:5e"));
         },
         {"device.identities.mac_address is \"00:1a:2b:3c:4d:5e\", not six upper-case hex pairs "
          "joined by colons"}},
        {"system 5.1 with an advertising identifier",
         [](Dictionary& p) {
             // Only the vendor and tracking members are emptied, so the fixture's advertising
             // identifier is the single problem reported for 5.1.
             Dictionary& d = member(p, "device");
             d.set("os_version", Value("5.1"));
             d.set("identifier_for_vendor", Value(""));
             d.set("limit_ad_tracking", Value(""));
         },
         {"device.identifier_for_advertising is \"F89364A1-C980-49B1-B404-A3B5EB24BF9D\", not "
          "\"\" on system 5.1"}},
        {"system 10.0 without the tracking flag",
         [](Dictionary& p) { member(p, "device").set("limit_ad_tracking", Value("")); },
         {"device.limit_ad_tracking is \"\", not \"true\" or \"false\" on system 10.0"}},
        {"a testing mode the client has not",
         [](Dictionary& p) {
             p.append("testing", Value(Dictionary{{"response", Value("sometimes")}}));
         },
         {"testing.response is \"sometimes\", not \"with_ads\" or \"without_ads\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary profile = goodProfile();
        c.change(profile);
        // The profile goes through JSON text, so the check parses the same form a client sends.
        ProfileCheckResult result = checkPavoProfile(jsonText(profile));
        EXPECT_EQ(result.problems, c.problems);
        // The body is parsed and returned even when problems are found, and it must equal the
        // changed profile.
        ASSERT_TRUE(result.body);
        EXPECT_EQ(*result.body, Value(profile));
    }
}

TEST(PavoProfileCheck, BodiesThatAreNoObject) {
    struct Case {
        std::string body;
        std::string problem;
    };
    const Case cases[] = {
        {"", "empty body"},
        {"sdk=4.6.2", "body is not JSON"},
        {"[1, 2]", "body is an array, not an object"},
        {"{}", "missing sdk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ProfileCheckResult result = checkPavoProfile(c.body);
        ASSERT_FALSE(result.problems.empty());
        // Only the first problem is compared. For "{}" it is "missing sdk", which fits sdk coming
        // before app at the root.
        EXPECT_EQ(result.problems.front(), c.problem);
    }
}

} // namespace
} // namespace quillet::testing
