/*
 * Archives values as binary property lists and maps each serialize or parse failure to the
 * archiver's own encoding or decoding error, so callers never see the property-list error.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"

#include <string_view>

namespace quillet {

namespace {
constexpr std::string_view kBinaryPropertyListMagic = "bplist00";
}

Expected<Bytes> KeyedArchiver::archivedData(const Value& root) {
    auto bytes = PropertyList::serialize(root, PropertyList::Format::Binary);
    if (!bytes)
        return Error::make(kKeyedArchiverErrorDomain, kKeyedArchiverEncodingFailed,
                           "The value has no archive form.");
    return Bytes(bytes->begin(), bytes->end());
}

Expected<Value> KeyedArchiver::unarchive(const Bytes& data) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Bytes without the binary header are refused before parsing, so another property-list form is
    // not taken for an archive.
    if (bytes.starts_with(kBinaryPropertyListMagic)) {
        if (auto value = PropertyList::parse(bytes)) return std::move(*value);
    }
    return Error::make(kKeyedArchiverErrorDomain, kKeyedArchiverDecodingFailed,
                       "The data is not an archive.");
}

} // namespace quillet
