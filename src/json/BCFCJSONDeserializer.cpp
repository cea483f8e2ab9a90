/*
 * Every call first runs prepare, which refuses a null or empty buffer with code -11 before the
 * scanner sees it, then has the scanner decode and take the bytes; only then does the scanner read
 * one value, object or array. The scanner is made on first use and reused, so its settings carry
 * across calls.
 */
#include "json/BCFCJSONDeserializer.h"

namespace quillet {

BCFCJSONScanner& BCFCJSONDeserializer::scanner() {
    if (!scanner_) scanner_ = std::make_shared<BCFCJSONScanner>();
    return *scanner_;
}

bool BCFCJSONDeserializer::prepare(std::shared_ptr<const Bytes> data, Error* error) {
    if (!data || data->empty()) {
        // Returning here leaves the scanner holding whatever data it had before.
        setError(error, Error{kJSONDeserializerErrorDomain, -11, {}});
        return false;
    }
    return scanner().setDataError(std::move(data), error);
}

std::optional<Value> BCFCJSONDeserializer::deserializeError(std::shared_ptr<const Bytes> data,
                                                            Error* error) {
    std::optional<Value> value;
    // A top-level text that yields nothing still scans successfully, so the result is none with
    // the error left unset.
    if (!prepare(std::move(data), error) || !scanner().scanJSONObjectError(&value, error))
        return std::nullopt;
    return value;
}

std::optional<Dictionary>
BCFCJSONDeserializer::deserializeAsDictionaryError(std::shared_ptr<const Bytes> data,
                                                   Error* error) {
    Dictionary dictionary;
    if (!prepare(std::move(data), error) ||
        !scanner().scanBCFJSONDictionaryError(&dictionary, error))
        return std::nullopt;
    return dictionary;
}

std::optional<Array>
BCFCJSONDeserializer::deserializeAsArrayError(std::shared_ptr<const Bytes> data, Error* error) {
    Array array;
    if (!prepare(std::move(data), error) || !scanner().scanBCFJSONArrayError(&array, error))
        return std::nullopt;
    return array;
}

} // namespace quillet
