// quillet-json [--null-none] [--strict-escapes] [FILE|-]
// Reads JSON text (a file, or standard input for "-" or no argument) and prints the value
// re-serialized on one line (exit 0), "none" when the text yields no value (exit 0), or
// "error <domain> <code> <message>" (exit 1).
#include "json/BCFCJSONDeserializer.h"
#include "json/BCFCJSONSerializer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// Exit status 2 marks a problem with the command line or the input file, kept apart from status 1,
// which marks a JSON error.
int usage() {
    std::cerr << "usage: quillet-json [--null-none] [--strict-escapes] [FILE|-]\n";
    return 2;
}

// The description is printed only when it is non-empty, so the line never ends in a stray space;
// the exit status for any error line is 1.
int printError(const quillet::Error& error) {
    std::cout << "error " << error.domain << ' ' << error.code;
    std::string message = error.localizedDescription();
    if (!message.empty()) std::cout << ' ' << message;
    std::cout << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool nullNone = false;
    bool strictEscapes = false;
    const char* path = "-";
    bool havePath = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--null-none") == 0) {
            nullNone = true;
        } else if (std::strcmp(argv[i], "--strict-escapes") == 0) {
            strictEscapes = true;
        } else if ((argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0) && !havePath) {
            path = argv[i];
            havePath = true;
        } else {
            return usage();
        }
    }

    auto data = std::make_shared<quillet::Bytes>();
    if (std::strcmp(path, "-") == 0) {
        data->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::cerr << "quillet-json: cannot read " << path << ": " << std::strerror(errno)
                      << '\n';
            return 2;
        }
        data->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    auto deserializer = quillet::BCFCJSONDeserializer::deserializer();
    if (nullNone) deserializer.setNullObject(std::nullopt);
    deserializer.scanner().setStrictEscapeCodes(strictEscapes);

    quillet::Error error;
    // The domain is tested after a failed deserialize to tell a reported error from text that
    // simply yields no value, which prints "none" with exit 0.
    error.code = 0;
    std::optional<quillet::Value> value = deserializer.deserializeError(data, &error);
    if (!value) {
        if (!error.domain.empty()) return printError(error);
        std::cout << "none\n";
        return 0;
    }
    auto serializer = quillet::BCFCJSONSerializer::serializer();
    // The same error object is reused, so a value that cannot be serialized is reported in the
    // same "error" form as a parse error, with exit 1.
    std::optional<quillet::Bytes> text = serializer.serializeObjectError(*value, &error);
    if (!text) return printError(error);
    // The text is written using its size rather than as a C string.
    std::cout.write(reinterpret_cast<const char*>(text->data()),
                    static_cast<std::streamsize>(text->size()));
    std::cout << '\n';
    return 0;
}
