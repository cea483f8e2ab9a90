#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"

#include <string_view>

namespace quillet {

namespace {
constexpr std::string_view kBinaryPropertyListMagic = "bplist00";
}

std::optional<Bytes> KeyedArchiver::archivedData(const Value& root, Error* error) {
    auto bytes = PropertyList::serialize(root, PropertyList::Format::Binary);
    if (!bytes) {
        setError(error, Error::make(kKeyedArchiverErrorDomain, kKeyedArchiverEncodingFailed,
                                    "The value has no archive form."));
        return std::nullopt;
    }
    return Bytes(bytes->begin(), bytes->end());
}

std::optional<Value> KeyedArchiver::unarchive(const Bytes& data, Error* error) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    std::optional<Value> value;
    if (bytes.starts_with(kBinaryPropertyListMagic)) value = PropertyList::parse(bytes);
    if (!value)
        setError(error, Error::make(kKeyedArchiverErrorDomain, kKeyedArchiverDecodingFailed,
                                    "The data is not an archive."));
    return value;
}

} // namespace quillet
