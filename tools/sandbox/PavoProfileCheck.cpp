/*
 * Checks a request body against the device profile's expected shape and gathers every problem it
 * finds rather than stopping at the first one. The body is parsed as JSON. checkMembers then walks
 * each object against a static table of Member entries. Entries for objects recurse through their
 * own check function with a dotted path prefix, and entries for strings test the text with a
 * predicate. checkDevice adds a second pass, checkAdvertising, that ties the advertising members
 * to the os_version. The parsed body is returned with the problems so the caller can look into it
 * further.
 */
#include "sandbox/PavoProfileCheck.h"

#include "json/BCFCJSONDeserializer.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>

namespace quillet::sandbox {

namespace {

using Problems = std::vector<std::string>;

// With lowerOnly set, 'A' to 'F' are refused, so a digest written in upper case fails.
bool isHexDigit(char c, bool lowerOnly) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (!lowerOnly && c >= 'A' && c <= 'F');
}

// Accepts the 8-4-4-4-12 layout, with dashes at indices 8, 13, 18 and 23 and hex of either case
// everywhere else.
bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHexDigit(text[i], false)) return false;
    }
    return true;
}

// Colons must sit at indices 2, 5, 8, 11 and 14 (i % 3 == 2). The other characters must be digits
// or upper-case A to F, so "aa:bb:..." is refused.
bool isMacAddress(std::string_view text) {
    if (text.size() != 17) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool colon = i % 3 == 2;
        char c = text[i];
        if (colon ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// "10.0" is later than "6.0": the parts compare as numbers.
bool versionBefore(std::string_view version, std::vector<long> than) {
    // Each dot-separated part becomes the number formed by its leading digits. "6b" counts as 6,
    // an empty part counts as 0, and "5.1.1" becomes {5, 1, 1}.
    std::vector<long> parts;
    while (!version.empty()) {
        std::size_t dot = version.find('.');
        std::string_view part = version.substr(0, dot);
        long number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            // The clamp keeps a long run of digits from overflowing `long`; every part above a
            // million compares as a million.
            number = std::min(number * 10 + (c - '0'), 1000000L);
        }
        parts.push_back(number);
        version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    }
    // Both sides are padded with zeros to the same length before the lexicographic compare. {5, 1,
    // 1} against {6, 0, 0} is before, and "10" against {6, 0} is not.
    parts.resize(std::max(parts.size(), than.size()), 0);
    than.resize(parts.size(), 0);
    return parts < than;
}

// Gives the article-prefixed wording used in messages such as "device is a string, not an object".
// Any kind of number falls to the default branch.
std::string typeName(const Value& value) {
    switch (value.type()) {
    case ValueType::Null:
        return "null";
    case ValueType::Boolean:
        return "a boolean";
    case ValueType::String:
        return "a string";
    case ValueType::Array:
        return "an array";
    case ValueType::Dictionary:
        return "an object";
    default:
        return value.isNumber() ? "a number" : "another kind of value";
    }
}

// What one member of an object holds: a string of a form, or an object with members of its
// own.
struct Member {
    // Compared exactly with the object's keys, so a key with any other spelling or case is
    // reported as unexpected.
    const char* name;
    // For strings: whether the text has the member's form, and that form in words.
    std::function<bool(std::string_view)> valid;
    // Used only in the "not <form>" message. It stays null for object members, whose valid is
    // never called.
    const char* form = nullptr;
    // For objects: checks the members.
    std::function<void(const Dictionary&, const std::string&, Problems&)> object;
};

Member text(const char* name, std::function<bool(std::string_view)> valid, const char* form) {
    return {name, std::move(valid), form, nullptr};
}
// The empty string is the only value this predicate rejects.
Member nonEmpty(const char* name) {
    return text(
        name, [](std::string_view v) { return !v.empty(); }, "a non-empty text");
}
// The list is copied into the lambda, so the string_views must refer to text that outlives the
// table, such as the literals passed here.
Member oneOf(const char* name, std::vector<std::string_view> values, const char* form) {
    return text(
        name, [values](std::string_view v) { return std::ranges::find(values, v) != values.end(); },
        form);
}

// Checks that `object` holds the members of `members` gathered in their order: the first
// `required` always, the others as far as the gathering went (a later member without an
// earlier one means the earlier one is missing), nothing else.
void checkMembers(const Dictionary& object, const std::string& path,
                  std::span<const Member> members, std::size_t required, Problems& problems) {
    // Paths arrive with their trailing dot already attached ("device."), so joining is plain
    // concatenation.
    auto name = [&](std::string_view member) { return path + std::string(member); };
    std::vector<bool> present(members.size(), false);
    // Orders by the furthest position reached rather than by the previous key. With members [a, b,
    // c], keys b then a report a out of order after b.
    std::size_t latest = 0; // one past the furthest member seen so far
    for (const auto& [key, value] : object) {
        auto member = std::ranges::find_if(members, [&](const Member& m) { return key == m.name; });
        if (member == members.end()) {
            problems.push_back("unexpected member " + name(key));
            continue;
        }
        // index is the member's position in the table, which is also the order its members are
        // expected in.
        std::size_t index = static_cast<std::size_t>(member - members.begin());
        // A repeat of the furthest member itself (index + 1 == latest) is not reported as out of
        // order.
        if (index + 1 < latest)
            problems.push_back(name(key) + " out of order (after " +
                               name(members[latest - 1].name) + ")");
        latest = std::max(latest, index + 1);
        present[index] = true;

        // Object members check only the type before recursing. The nested object's own problems
        // are appended with a path one level deeper.
        if (member->object) {
            if (value.isDictionary())
                member->object(value.asDictionary(), name(key) + ".", problems);
            else
                problems.push_back(name(key) + " is " + typeName(value) + ", not an object");
        } else if (!value.isString()) {
            problems.push_back(name(key) + " is " + typeName(value) + ", not a string");
        } else if (!member->valid(value.asString())) {
            problems.push_back(name(key) + " is \"" + std::string(value.asString()) + "\", not " +
                               member->form);
        }
    }
    // Runs up to whichever is further, the required prefix or the furthest member seen. With
    // members [a, b, c], required 1 and keys a and c, b is reported missing. With keys c alone, a
    // and b both are.
    for (std::size_t i = 0; i < std::max(latest, required); ++i)
        if (!present[i]) problems.push_back("missing " + name(members[i].name));
}

void checkIdentities(const Dictionary& identities, const std::string& path, Problems& problems) {
    static const Member members[] = {
        nonEmpty("udid"),
        text("mac_address", isMacAddress, "six upper-case hex pairs joined by colons"),
        text(
            "shared_udid",
            [](std::string_view v) {
                return v.size() == 40 &&
                       std::ranges::all_of(v, [](char c) { return isHexDigit(c, true); });
            },
            "40 lower-case hex digits"),
    };
    // required is 0, so an empty identities object passes, but a shared_udid without udid and
    // mac_address reports both as missing.
    checkMembers(identities, path, members, 0, problems);
}

// The three advertising members are "" on systems before 6.0; later the advertising
// identifier is a UUID and the tracking flag "true" or "false".
void checkAdvertising(const Dictionary& device, const std::string& path, Problems& problems) {
    const Value* version = device.find("os_version");
    // Without a string os_version there is nothing to compare against. checkMembers has already
    // reported its absence or type.
    if (!version || !version->isString()) return;
    bool early = versionBefore(version->asString(), {6, 0});
    auto expect = [&](const char* member, auto valid, const char* form) {
        const Value* value = device.find(member);
        // Missing or non-string members are skipped here, since checkMembers already reported
        // them. This pass adds only the version-specific rule.
        if (value && value->isString() && !valid(value->asString()))
            problems.push_back(path + member + " is \"" + std::string(value->asString()) +
                               "\", not " + form + " on system " +
                               std::string(version->asString()));
    };
    auto empty = [](std::string_view v) { return v.empty(); };
    if (early) {
        for (const char* member :
             {"identifier_for_advertising", "identifier_for_vendor", "limit_ad_tracking"})
            expect(member, empty, "\"\"");
    } else {
        expect("identifier_for_advertising", isUUID, "a UUID");
        expect(
            "limit_ad_tracking", [](std::string_view v) { return v == "true" || v == "false"; },
            "\"true\" or \"false\"");
    }
}

void checkDevice(const Dictionary& device, const std::string& path, Problems& problems) {
    // The table below accepts either form. checkAdvertising then narrows the choice by system
    // version.
    auto uuidOrEmpty = [](std::string_view v) { return v.empty() || isUUID(v); };
    static const Member members[] = {
        {"identities", nullptr, nullptr, checkIdentities},
        nonEmpty("locale"),
        oneOf("manufacturer", {"Apple"}, "\"Apple\""),
        nonEmpty("model"),
        nonEmpty("os_version"),
        oneOf("connection_speed", {"wifi", "wwan"}, "\"wifi\" or \"wwan\""),
        text("identifier_for_advertising", uuidOrEmpty, "a UUID or \"\""),
        text("identifier_for_vendor", uuidOrEmpty, "a UUID or \"\""),
        oneOf("limit_ad_tracking", {"true", "false", ""}, "\"true\", \"false\" or \"\""),
    };
    // Only identities is required; the other members may stop early but may not skip. The
    // advertising check runs after it, so a value can draw two problems, a general one and a
    // version one.
    checkMembers(device, path, members, 1, problems);
    checkAdvertising(device, path, problems);
}

void checkSdk(const Dictionary& sdk, const std::string& path, Problems& problems) {
    static const Member members[] = {
        nonEmpty("version"),
        text(
            "name",
            [](std::string_view v) { return v == "ios" || (v.size() > 4 && v.ends_with("-ios")); },
            "\"ios\" or \"NAME-ios\""),
    };
    checkMembers(sdk, path, members, 0, problems);
}

void checkApp(const Dictionary& app, const std::string& path, Problems& problems) {
    static const Member members[] = {
        nonEmpty("app_version"),
        oneOf("release_mode", {"true", "false"}, "\"true\" or \"false\""),
    };
    checkMembers(app, path, members, 0, problems);
}

void checkTesting(const Dictionary& testing, const std::string& path, Problems& problems) {
    static const Member members[] = {
        oneOf("response", {"with_ads", "without_ads"}, "\"with_ads\" or \"without_ads\""),
    };
    // Inside testing, response is required, so an empty testing object draws a missing problem.
    checkMembers(testing, path, members, 1, problems);
}

} // namespace

ProfileCheckResult checkPavoProfile(std::string_view body) {
    ProfileCheckResult result;
    auto bytes = std::make_shared<const Bytes>(body.begin(), body.end());
    // A null result means the parse failed. The error output is not asked for, and the problem
    // text depends only on whether the body was empty.
    result.body = BCFCJSONDeserializer::deserializer().deserializeError(bytes, nullptr);
    if (!result.body) {
        result.problems.push_back(body.empty() ? "empty body" : "body is not JSON");
        return result;
    }
    if (!result.body->isDictionary()) {
        // A top-level array or string stops here, with the parsed body still returned in
        // result.body.
        result.problems.push_back("body is " + typeName(*result.body) + ", not an object");
        return result;
    }
    static const Member members[] = {
        {"sdk", nullptr, nullptr, checkSdk},
        {"app", nullptr, nullptr, checkApp},
        {"device", nullptr, nullptr, checkDevice},
        {"testing", nullptr, nullptr, checkTesting},
    };
    // sdk, app and device are required, and testing may be left off only at the end. Paths start
    // empty, so problems read "sdk.version" and the like.
    checkMembers(result.body->asDictionary(), "", members, 3, result.problems);
    return result;
}

} // namespace quillet::sandbox
