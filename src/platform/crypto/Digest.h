#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// The published message digests (MD5, SHA-1, SHA-256). Each call digests exactly the bytes
// it is given; nothing is kept between calls, so every function is safe from any thread.
class Digest {
public:
    enum class Algorithm { MD5, SHA1, SHA256 };

    static Bytes compute(Algorithm algorithm, const void* bytes, std::size_t length);
    static Bytes compute(Algorithm algorithm, std::string_view bytes) {
        return compute(algorithm, bytes.data(), bytes.size());
    }
    static Bytes md5(std::string_view bytes) { return compute(Algorithm::MD5, bytes); }
    static Bytes sha1(std::string_view bytes) { return compute(Algorithm::SHA1, bytes); }
    static Bytes sha256(std::string_view bytes) { return compute(Algorithm::SHA256, bytes); }

    // Two lower-case hexadecimal digits per byte, no separators.
    static std::string hex(const Bytes& bytes);
    static std::string md5Hex(std::string_view bytes) { return hex(md5(bytes)); }
    static std::string sha1Hex(std::string_view bytes) { return hex(sha1(bytes)); }
    static std::string sha256Hex(std::string_view bytes) { return hex(sha256(bytes)); }
};

// A uniformly distributed 32-bit number from the system's cryptographic random source.
std::uint32_t randomUInt32();

} // namespace quillet
