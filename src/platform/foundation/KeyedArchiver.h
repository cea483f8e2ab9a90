#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <optional>

namespace quillet {

// Encodes a value graph as an archive (a binary property list) and decodes it again. Decoding
// never throws: bytes that are not an archive fail with an error of domain
// kKeyedArchiverErrorDomain, code kKeyedArchiverDecodingFailed.
class KeyedArchiver {
public:
    static constexpr const char* kKeyedArchiverErrorDomain = "NSCocoaErrorDomain";
    static constexpr int kKeyedArchiverDecodingFailed = 4864;
    static constexpr int kKeyedArchiverEncodingFailed = 4866;

    // Fails (with code kKeyedArchiverEncodingFailed) for a value without an archive form: null,
    // or a container holding a null.
    static Expected<Bytes> archivedData(const Value& root);
    static Expected<Value> unarchive(const Bytes& data);
};

} // namespace quillet
