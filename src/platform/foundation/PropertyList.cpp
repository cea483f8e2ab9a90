/*
 * Converts between Values and property lists by two routes. Parsing and binary output go through
 * libplist's node tree: toValue and fromValue walk it recursively and return nothing for a Null or
 * an unsupported node, which fails the whole document. XML output skips the tree: appendXml writes
 * each element straight into a string, and serialize wraps it in xmlHeader and xmlFooter. libplist
 * stores integers without their sign, so the helpers recover it from the binary encoding and build
 * large unsigned nodes from XML text.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace quillet {

namespace {
constexpr const char* kDomain = "NSCocoaErrorDomain";
// Property-list dates count from 2001-01-01.
constexpr double kReferenceDateOffset = 978307200.0;

// Frees a node tree with plist_free; PlistPtr owns each root, so every return path releases it.
struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist keeps every integer in 64 bits without its sign, so a negative number and an
// unsigned one above INT64_MAX read alike; it tells them apart only in the width of a binary
// property list's integer, 16 bytes for the unsigned one.
bool isUnsignedInteger(plist_t node) {
    // The copy is encoded as a whole document of its own, so the byte after the 8-byte header is
    // this integer's marker.
    PlistPtr copy(plist_copy(node));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    // "bplist00", then the integer's marker: 0x13 for 8 bytes, 0x14 for 16.
    bool wide = bytes && length > 8 && static_cast<unsigned char>(bytes[8]) == 0x14;
    std::free(bytes);
    return wide;
}

// An integer node for an unsigned value. libplist makes nodes above INT64_MAX only when it reads
// one, so such a value is read from its XML text.
plist_t newUnsignedInteger(std::uint64_t u) {
    // Values up to INT64_MAX fit a plain node. 9223372036854775808 (2^63) and above go through
    // XML, and a failed parse returns null.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return plist_new_uint(u);
    std::string xml = "<plist version=\"1.0\"><integer>" + std::to_string(u) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    return node;
}

std::optional<Value> toValue(plist_t node, int depth) {
    // Nesting deeper than 512 levels fails the parse instead of recursing further.
    if (depth > 512) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // A negative integer reads back as its 64-bit pattern, so -1 arrives as
        // 18446744073709551615. It stays unsigned only when the binary width says so; otherwise
        // the cast restores -1.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
            isUnsignedInteger(node))
            return Value(u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        std::uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        // A null pointer becomes an empty string, and the same holds for data below.
        return Value(std::string_view(p ? p : "", p ? len : 0));
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        return Value::data(std::string_view(p ? p : "", p ? len : 0));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds since 2001 plus the offset give seconds since 1970: sec 0 with usec 500000
        // becomes 978307200.5.
        return Value(Date{sec + usec / 1e6 + kReferenceDateOffset});
    }
    case PLIST_UID: {
        std::uint64_t u = 0;
        plist_get_uid_val(node, &u);
        Dictionary d;
        // A UID becomes a one-entry dictionary under "CF$UID"; fromValue writes such a dictionary
        // back as a plain dictionary.
        d.set("CF$UID", Value(static_cast<std::uint64_t>(u)));
        return Value(std::move(d));
    }
    case PLIST_ARRAY: {
        Array a;
        std::uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = toValue(plist_array_get_item(node, i), depth + 1);
            // One unreadable element fails the whole array.
            if (!item) return std::nullopt;
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (true) {
            char* key = nullptr;
            plist_t item = nullptr;
            // Each call hands out a newly allocated key, which is freed on every path; a null item
            // marks the end.
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto v = toValue(item, depth + 1);
            if (!v) {
                std::free(key);
                std::free(it);
                return std::nullopt;
            }
            // A null key is stored as an empty one.
            d.set(key ? key : "", std::move(*v));
            std::free(key);
        }
        std::free(it);
        return Value(std::move(d));
    }
    default:
        return std::nullopt;
    }
}

plist_t fromValue(const Value& v) {
    switch (v.type()) {
    case ValueType::Null:
        // Null has no node. Returning nullptr makes serialize fail, and the containers below free
        // what they have built and pass the failure up.
        return nullptr;
    case ValueType::Boolean:
        return plist_new_bool(v.asBool() ? 1 : 0);
    case ValueType::Integer:
        // A signed value is stored as its bit pattern, -1 as 0xFFFFFFFFFFFFFFFF, which toValue
        // turns back into -1.
        return plist_new_uint(static_cast<std::uint64_t>(v.asInt64()));
    case ValueType::UnsignedInteger:
        return newUnsignedInteger(v.asUInt64());
    case ValueType::Real:
    case ValueType::Decimal:
        return plist_new_real(v.asDouble());
    case ValueType::String:
        return plist_new_string(std::string(v.asString()).c_str());
    case ValueType::Data: {
        const Bytes& b = v.asData();
        return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case ValueType::Date: {
        // The floor keeps the microseconds non-negative: t = -0.25 splits into sec -1 and usec
        // 750000.
        double t = v.asDate().secondsSince1970 - kReferenceDateOffset;
        double sec = std::floor(t);
        return plist_new_date(static_cast<std::int32_t>(sec),
                              static_cast<std::int32_t>(std::lround((t - sec) * 1e6)));
    }
    case ValueType::Array: {
        plist_t a = plist_new_array();
        for (const auto& e : v.asArray()) {
            plist_t item = fromValue(e);
            if (!item) {
                plist_free(a);
                return nullptr;
            }
            plist_array_append_item(a, item);
        }
        return a;
    }
    case ValueType::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [key, e] : v.asDictionary()) {
            plist_t item = fromValue(e);
            if (!item) {
                plist_free(d);
                return nullptr;
            }
            plist_dict_set_item(d, key.c_str(), item);
        }
        return d;
    }
    }
    return nullptr;
}

// XML is written directly from the Value: several times faster than building libplist's node
// tree first, which matters for large files rewritten after every change.
void appendEscaped(std::string& out, std::string_view text) {
    // Only &, < and > are replaced, which is enough for element text. Unescaped runs are copied
    // with one append each, so "a<b" becomes "a&lt;b".
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            continue;
        }
        out.append(text.data() + start, i - start);
        out += entity;
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

// to_chars without a precision writes the shortest text that reads back to the same value, such as
// 0.1 as "0.1". 32 bytes hold any 64-bit integer or double written this way.
template <typename T> void appendNumber(std::string& out, T value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

// The indent is written before the type is checked, so on false out may already hold part of an
// element. serialize then drops the string; appendXmlElement leaves that to its caller.
bool appendXml(std::string& out, const Value& v, int depth) {
    if (depth > 512) return false;
    out.append(static_cast<std::size_t>(depth), '\t');
    switch (v.type()) {
    case ValueType::Null:
        return false;
    case ValueType::Boolean:
        out += v.asBool() ? "<true/>\n" : "<false/>\n";
        return true;
    case ValueType::Integer:
        out += "<integer>";
        appendNumber(out, v.asInt64());
        out += "</integer>\n";
        return true;
    case ValueType::UnsignedInteger:
        out += "<integer>";
        appendNumber(out, v.asUInt64());
        out += "</integer>\n";
        return true;
    case ValueType::Real:
    case ValueType::Decimal: {
        double d = v.asDouble();
        out += "<real>";
        if (std::isnan(d)) {
            out += "nan";
        } else if (std::isinf(d)) {
            out += d > 0 ? "+infinity" : "-infinity";
        } else {
            appendNumber(out, d);
        }
        out += "</real>\n";
        return true;
    }
    case ValueType::String:
        out += "<string>";
        appendEscaped(out, v.asString());
        out += "</string>\n";
        return true;
    case ValueType::Data:
        out += "<data>";
        appendBase64(out, {v.asData().data(), v.asData().size()});
        out += "</data>\n";
        return true;
    case ValueType::Date: {
        // Flooring drops the fraction, so 1.9 writes second 1 and -0.5 writes
        // 1969-12-31T23:59:59Z.
        std::time_t t = static_cast<std::time_t>(std::floor(v.asDate().secondsSince1970));
        std::tm utc{};
        gmtime_r(&t, &utc);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
        out += "<date>";
        out += buffer;
        out += "</date>\n";
        return true;
    }
    case ValueType::Array: {
        const Array& a = v.asArray();
        // Empty containers are self-closing and need no closing indent.
        if (a.empty()) {
            out += "<array/>\n";
            return true;
        }
        out += "<array>\n";
        for (const auto& e : a)
            if (!appendXml(out, e, depth + 1)) return false;
        out.append(static_cast<std::size_t>(depth), '\t');
        out += "</array>\n";
        return true;
    }
    case ValueType::Dictionary: {
        const Dictionary& d = v.asDictionary();
        if (d.empty()) {
            out += "<dict/>\n";
            return true;
        }
        out += "<dict>\n";
        for (const auto& [key, e] : d) {
            // Keys sit one tab deeper than <dict>, the same depth the value then gets from the
            // recursive call.
            out.append(static_cast<std::size_t>(depth + 1), '\t');
            out += "<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            if (!appendXml(out, e, depth + 1)) return false;
        }
        out.append(static_cast<std::size_t>(depth), '\t');
        out += "</dict>\n";
        return true;
    }
    }
    return false;
}
} // namespace

Expected<Value> PropertyList::parse(std::string_view bytes) {
    plist_t root = nullptr;
    // Empty input, or input too long for libplist's 32-bit length, is never handed over. root
    // stays null, and the same format error follows as for unreadable bytes or an unconvertible
    // node.
    if (!bytes.empty() && bytes.size() < std::numeric_limits<std::uint32_t>::max())
        plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    std::optional<Value> v;
    if (root) v = toValue(root, 0);
    if (!v)
        return Error::make(kDomain, 3840,
                           "The data couldn't be read because it isn't in the correct format.");
    return std::move(*v);
}

Expected<std::string> PropertyList::serialize(const Value& value, Format format) {
    // One error covers every failure: a Null anywhere in the value, or a binary encoding that
    // produced nothing.
    Error invalid = Error::make(kDomain, 3851, "Property list invalid for format");
    if (format == Format::Xml) {
        std::string out = xmlHeader();
        if (!appendXml(out, value, 0)) return invalid;
        out += xmlFooter();
        return out;
    }
    // Binary output goes through the node tree; a null root means the value held a Null somewhere.
    PlistPtr root(fromValue(value));
    if (!root) return invalid;
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    if (!out) return invalid;
    std::string bytes(out, length);
    std::free(out);
    return bytes;
}

bool PropertyList::appendXmlElement(std::string& out, const Value& value, int depth) {
    return appendXml(out, value, depth);
}

const char* PropertyList::xmlHeader() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
           "PLIST "
           "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
           "version=\"1.0\">\n";
}

const char* PropertyList::xmlFooter() {
    return "</plist>\n";
}

Expected<Value> PropertyList::readFile(const std::string& path) {
    auto bytes = FileManager::readFile(path);
    // A read error is returned as it is, not turned into the format error.
    if (!bytes) return bytes.error();
    return parse(*bytes);
}

Expected<void> PropertyList::writeFile(const std::string& path, const Value& value, Format format) {
    auto bytes = serialize(value, format);
    // A serialisation failure returns before the file is touched.
    if (!bytes) return bytes.error();
    return FileManager::writeAtomically(path, *bytes);
}

} // namespace quillet
