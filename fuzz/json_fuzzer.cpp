// libFuzzer target for the JSON deserializer and the serialize/deserialize round trip.
#include "JsonFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quillet::fuzz::fuzzJSON(data, size);
}
