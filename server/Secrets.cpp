/*
 * Makes and checks the short text values that stand for secrets: hex tokens, SHA-256 digests and
 * transfer codes. Randomness comes from OpenSSL, through one helper that throws on failure. A
 * transfer code has one stored form, produced both when it is generated and when typed input is
 * normalised, so the two can be compared directly.
 */
#include "server/Secrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vl::server {

namespace {
// No 0/O, 1/I/L, 5/S, 8/B: a code read aloud or copied by hand survives.
constexpr std::string_view CODE_ALPHABET = "2345679ACDEFGHJKMNPQRTUVWXYZ";
constexpr std::size_t CODE_LENGTH = 8;

// Throws when OpenSSL reports failure, so no caller goes on with an unfilled buffer.
void randomBytes(unsigned char* out, std::size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes from OpenSSL");
}
} // namespace

std::string toHex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps c >> 4 within 0 to 15; a negative char would index before the table.
    // Byte 0xAF gives "af".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randomBytes(raw.data(), raw.size());
    return toHex({reinterpret_cast<const char*>(raw.data()), raw.size()});
}

std::string sha256(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return {reinterpret_cast<const char*>(digest), sizeof digest};
}

bool isLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The length test returns early; only the contents are compared in constant time.
bool sameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomTransferCode() {
    std::string code;
    // The alphabet has 28 letters and 256 % 28 is 4, so bytes 252 to 255 are drawn again and each
    // letter keeps exactly 9 byte values.
    while (code.size() < CODE_LENGTH) {
        unsigned char b = 0;
        randomBytes(&b, 1);
        // Rejection keeps every letter equally likely.
        if (b >= 256 - 256 % CODE_ALPHABET.size()) continue;
        code.push_back(CODE_ALPHABET[b % CODE_ALPHABET.size()]);
    }
    return code.substr(0, 4) + "-" + code.substr(4);
}

// The dash is put back at the end, so "acd2 efgh" becomes "ACD2-EFGH", the form randomTransferCode
// returns.
std::string normaliseTransferCode(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        if (c == '-' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (CODE_ALPHABET.find(c) == std::string_view::npos) return {};
        code.push_back(c);
        if (code.size() > CODE_LENGTH) return {};
    }
    if (code.size() != CODE_LENGTH) return {};
    return code.substr(0, 4) + "-" + code.substr(4);
}

} // namespace vl::server
