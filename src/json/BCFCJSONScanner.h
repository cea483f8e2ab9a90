#pragma once

#include "platform/foundation/Error.h"
#include "json/BCFCDataScanner.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Text encodings by their platform numbers; None (0) names no encoding.
enum class StringEncoding : std::uint32_t {
    None = 0,
    ASCII = 1,
    UTF8 = 4,
    ISOLatin1 = 5,
    UTF16 = 10, // byte order from a byte-order mark, big-endian without one
    WindowsCP1252 = 12,
    UTF32 = 0x8c000100, // byte order from a byte-order mark, big-endian without one
    UTF16BigEndian = 0x90000100,
    UTF16LittleEndian = 0x94000100,
    UTF32BigEndian = 0x98000100,
    UTF32LittleEndian = 0x9c000100,
};

inline constexpr const char* kJSONScannerErrorDomain = "kJSONScannerErrorDomain";
// User-info keys of scanner errors: the scan location after the failure, and where (and with
// which code) the innermost failing construct failed, which for nested text is usually deeper
// than the outermost construct whose error is reported.
inline constexpr const char* kJSONScannerLocationKey = "JSONScannerLocation";
inline constexpr const char* kJSONScannerFailureLocationKey = "JSONScannerFailureLocation";
inline constexpr const char* kJSONScannerFailureCodeKey = "JSONScannerFailureCode";

// Reads JSON text into Values: objects become Dictionary (a later duplicate key replaces the
// earlier value in place), arrays Array, strings UTF-8 strings, numbers unsigned or signed 64-bit
// integers or exact Decimals, true and false booleans, and null the configurable null object.
// Every scan answers true or false; on false the error (if asked for) is that of the outermost
// construct that failed. Text after a value is not examined. One thread at a time.
class BCFCJSONScanner : public BCFCDataScanner {
public:
    // Option bits. Values are owned by the caller and always mutable, so these are kept only
    // as a setting.
    static constexpr unsigned kOptionMutableContainers = 1;
    static constexpr unsigned kOptionMutableLeaves = 2;
    // Objects and arrays nested deeper than this fail, so that hostile text cannot exhaust the
    // stack of the scanner or of the code that later walks the result.
    static constexpr std::size_t kMaximumNestingDepth = 512;
    // The innermost failure code (user info only) of a construct nested too deeply.
    static constexpr std::int64_t kNestingTooDeepCode = -16;

    static const Value& booleanTrue();
    static const Value& booleanFalse();

    BCFCJSONScanner();
    ~BCFCJSONScanner() override;

    // Detects the encoding (UTF-32 or UTF-16 by the zero bytes among the first four, or a
    // byte-order mark; UTF-8 otherwise), falls back to allowedEncoding when that fails, and
    // scans the text as UTF-8. Text that decodes in neither fails with -12 and empties the
    // scanner.
    bool setDataError(std::shared_ptr<const Bytes> data, Error* error);
    void setData(std::shared_ptr<const Bytes> data) override {
        setDataError(std::move(data), nullptr);
    }

    // Any value; `out` is left empty when a literal is misspelled (true with no value).
    bool scanJSONObjectError(std::optional<Value>* out, Error* error);
    bool scanBCFJSONDictionaryError(Dictionary* out, Error* error);
    bool scanBCFJSONArrayError(Array* out, Error* error);
    bool scanJSONStringConstantError(std::string* out, Error* error);
    bool scanJSONNumberConstantError(Value* out, Error* error);
    bool scanNotQuoteCharactersIntoString(std::string* out);

    // An error of this scanner's domain whose user info holds `description` and the scan
    // location. A null description is a programming error: throws
    // InternalInconsistencyException.
    Error errorDescription(std::int64_t code, const char* description) const;

    bool strictEscapeCodes() const { return strictEscapeCodes_; }
    void setStrictEscapeCodes(bool strict) { strictEscapeCodes_ = strict; }
    // The value made for the literal null; none makes null produce nothing.
    const std::optional<Value>& nullObject() const { return nullObject_; }
    void setNullObject(std::optional<Value> nullObject) { nullObject_ = std::move(nullObject); }
    StringEncoding allowedEncoding() const { return allowedEncoding_; }
    void setAllowedEncoding(StringEncoding encoding) { allowedEncoding_ = encoding; }
    unsigned options() const { return options_; }
    void setOptions(unsigned options) { options_ = options; }

private:
    class Parser;
    struct Failure;
    template <typename Scan> bool run(Scan scan, Error* error);

    bool strictEscapeCodes_ = false;
    std::optional<Value> nullObject_ = Value();
    StringEncoding allowedEncoding_ = StringEncoding::None;
    unsigned options_ = 0;

    // Scratch reused across scans: elements and entry values of the containers being read (one
    // stack for all nesting levels), the keys of those entries and their hashes, copies of keys
    // that had escapes (a deque, so that views of them stay valid as it grows), and the text of
    // the last string with escapes.
    std::vector<Value> valueStack_;
    std::vector<std::string_view> keyStack_;
    std::vector<std::uint32_t> hashStack_;
    std::deque<std::string> escapedKeyStack_;
    std::string scratch_;
};

} // namespace quillet
