#include "platform/crypto/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace quillet {

namespace {

// Background work (an install report, say) may still compute digests while the process exits;
// OpenSSL's own exit handler would free its locks under it. Asked before any other use of
// OpenSSL (this runs before main), it keeps its state for the life of the process instead.
const bool kOpenSSLKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
const EVP_MD* messageDigest(Digest::Algorithm algorithm) {
    switch (algorithm) {
    case Digest::Algorithm::MD5:
        return EVP_md5();
    case Digest::Algorithm::SHA1:
        return EVP_sha1();
    case Digest::Algorithm::SHA256:
        return EVP_sha256();
    }
    throw std::invalid_argument("unknown digest algorithm");
}
} // namespace

Bytes Digest::compute(Algorithm algorithm, const void* bytes, std::size_t length) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    // EVP_Digest only fails when the library cannot allocate its context.
    if (EVP_Digest(bytes, length, out.data(), &size, messageDigest(algorithm), nullptr) != 1)
        throw std::bad_alloc();
    out.resize(size);
    return out;
}

std::string Digest::hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
    return text;
}

std::uint32_t randomUInt32() {
    std::uint32_t r = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1)
        throw std::runtime_error("the system random source failed");
    return r;
}

} // namespace quillet
