#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Property lists (XML or binary) read into and written from Values. Integers become signed
// or unsigned Values, reals and decimals are written as reals, dates keep whole seconds in XML
// and microseconds in binary. A Value that has no property-list form (null) fails to encode.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    // Parses XML or binary (detected from the bytes). Fails with a "NSCocoaErrorDomain" error
    // 3840 when the bytes are not a property list.
    static Expected<Value> parse(std::string_view bytes);
    static Expected<std::string> serialize(const Value& value, Format format);

    // Appends the XML element of `value` (one line per element, indented by `depth` tabs) as it
    // stands inside a document; false when the value has no property-list form. Lets a caller
    // that rewrites a large file keep the text of parts that did not change.
    static bool appendXmlElement(std::string& out, const Value& value, int depth);
    static const char* xmlHeader();
    static const char* xmlFooter();

    static Expected<Value> readFile(const std::string& path);
    // Serialises and replaces the file atomically.
    static Expected<void> writeFile(const std::string& path, const Value& value,
                                    Format format = Format::Xml);
};

} // namespace quillet
