/*
 * Feeds arbitrary bytes to the JSON deserializer under three settings (default,
 * setNullObject(std::nullopt), and strict escape codes with ISOLatin1 allowed), then round-trips
 * each value it yields through the serializer. A round trip must serialize, read back to an
 * equivalent value, and reserialize to the same bytes. A failed parse that sets an error domain
 * must carry a negative code, a message outside the deserializer's own domain, and a scan location
 * within the text. Any broken invariant prints to stderr and aborts.
 */
#include "JsonFuzzEntry.h"

#include "json/BCFCJSONDeserializer.h"
#include "json/BCFCJSONSerializer.h"

#include <cstdio>
#include <cstdlib>

namespace quillet::fuzz {

namespace {

// Aborting, rather than returning, is what makes the fuzzing engine record the input as a crash.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "JSON fuzz invariant broken: %s\n", what);
    std::abort();
}

// Equal as JSON: numbers by exact value whatever their kind (a Decimal 1e5 is written 100000
// and reads back as an integer), everything else by kind and content.
bool equivalent(const Value& a, const Value& b) {
    // Numbers are compared before kinds, so an integer 100000 and a Decimal 1e5 count as equal.
    if (a.isNumber() && b.isNumber()) return a.asDecimal() == b.asDecimal();
    if (a.type() != b.type()) return false;
    if (a.isArray()) {
        const Array& x = a.asArray();
        const Array& y = b.asArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!equivalent(x[i], y[i])) return false;
        return true;
    }
    if (a.isDictionary()) {
        const Dictionary& x = a.asDictionary();
        const Dictionary& y = b.asDictionary();
        if (x.size() != y.size()) return false;
        // Entries are compared by position, so the same keys in a different order count as
        // different.
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x.at(i).first != y.at(i).first || !equivalent(x.at(i).second, y.at(i).second))
                return false;
        return true;
    }
    return a == b;
}

void roundTrip(const Value& value, unsigned serializerOptions) {
    auto serializer = BCFCJSONSerializer::serializer();
    serializer.setOptions(serializerOptions);
    Error error;
    std::optional<Bytes> text = serializer.serializeObjectError(value, &error);
    check(text.has_value(), "a deserialized value could not be serialized");
    auto deserializer = BCFCJSONDeserializer::deserializer();
    std::optional<Value> again =
        deserializer.deserializeError(std::make_shared<const Bytes>(*text), &error);
    check(again.has_value(), "serialized text did not deserialize");
    check(equivalent(value, *again), "round trip changed the value");
    // The second text must match the first byte for byte, not merely parse alike.
    std::optional<Bytes> textAgain = serializer.serializeObjectError(*again, nullptr);
    check(textAgain && *textAgain == *text, "serialized text is not a fixed point");
}

} // namespace

int fuzzJSON(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const Bytes>(data, data + size);
    for (int mode = 0; mode < 3; ++mode) {
        auto deserializer = BCFCJSONDeserializer::deserializer();
        if (mode == 1) deserializer.setNullObject(std::nullopt);
        if (mode == 2) {
            deserializer.scanner().setStrictEscapeCodes(true);
            deserializer.setAllowedEncoding(StringEncoding::ISOLatin1);
        }
        Error error;
        std::optional<Value> value = deserializer.deserializeError(bytes, &error);
        if (value) {
            roundTrip(*value, mode == 2 ? BCFCJSONSerializer::kOptionEscapeSlash : 0);
        } else if (!error.domain.empty()) {
            check(error.code < 0, "an error without a negative code");
            check(error.domain == kJSONDeserializerErrorDomain ||
                      !error.localizedDescription().empty(),
                  "a scanner error without a message");
            const auto& scanned = deserializer.scanner().data();
            // With no scanned data the location must be 0.
            check(deserializer.scanner().scanLocation() <= (scanned ? scanned->size() : 0),
                  "scan location beyond the text");
        }
        std::optional<Dictionary> dictionary =
            deserializer.deserializeAsDictionaryError(bytes, nullptr);
        // Always uses the default serializer options, whatever the mode.
        if (dictionary) roundTrip(Value(std::move(*dictionary)), 0);
    }
    return 0;
}

} // namespace quillet::fuzz
