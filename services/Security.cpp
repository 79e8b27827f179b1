/*
 * Encrypts and decrypts text with AES in CBC mode and carries the bytes as standard Base64. The
 * text-level methods take both the key bytes and the IV from one key text, then call the
 * byte-level methods, which check sizes before running the cipher chosen at build time. Decryption
 * goes from Base64 through the cipher to decodeText, which always yields UTF-8. Overloads without
 * a key read one process-wide key text, so setSecret has to come before them. Unusable arguments
 * throw, while bytes that do not decrypt return a marker text.
 */
#include "services/Security.h"

// The page has no OpenSSL; VL_OWN_AES builds the desktop's tests on the page's cipher.
#if defined(__EMSCRIPTEN__) || defined(VL_OWN_AES)
#include "services/AesCbc.h"
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace vl {

namespace {

constexpr std::size_t IV_CHARACTERS = 16;
// Returned as ordinary text, so callers have to compare for it; the record reader tests the same
// literal, and the two must stay equal.
constexpr const char* KEY_ERROR = "keyError";
// A character's position is its six-bit value. alphabetIndex is the inverse, so the two must
// agree.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Created on first use, so it is ready even when called during static initialisation. Empty until
// setSecret fills it.
std::string& secret() {
    static std::string s;
    return s;
}

// AES takes keys of 16, 24 or 32 bytes, and CBC one block of IV.
void checkSizes(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw CipherError("AES takes a key of 16, 24 or 32 bytes");
    if (iv.size() != 16) throw CipherError("AES in CBC mode takes an IV of 16 bytes");
}

#if defined(__EMSCRIPTEN__) || defined(VL_OWN_AES)
bool cbc(bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
         std::span<const std::uint8_t> in, Security::Bytes& out) {
    return encrypt ? aes::cbcEncrypt(key, iv, in, out) : aes::cbcDecrypt(key, iv, in, out);
}
#else
// Frees the context on every way out of cbc, including the throw and the early return.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The cipher object, set up as the service does it: CBC, PKCS#7, the key size its
// bytes give, a 128-bit block, then the key and the IV. False when the text does not
// go through (for decryption: not whole blocks, or bad padding).
bool cbc(bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
         std::span<const std::uint8_t> in, Security::Bytes& out) {
    // Sizes other than 16 and 24 fall through to the 256-bit cipher, so checkSizes must have run
    // before.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1)
        throw CipherError("the cipher could not be set up");
    // Padding adds 1 to 16 bytes, so one spare block is enough in both directions.
    out.resize(in.size() + 16);
    int n = 0, tail = 0;
    // Final writes after the n bytes of Update and, when decrypting, checks the padding.
    // Encrypting 20 bytes gives n = 16 and tail = 16, so 32 bytes in all.
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return false;
    // Cuts the spare room off: decrypting those 32 bytes gives 16 + 4, the original 20.
    out.resize(static_cast<std::size_t>(n + tail));
    return true;
}
#endif

// Views the characters without copying, so the text must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The IV is the first 16 characters of the key text, which must have them.
std::string_view ivText(std::string_view key) {
    // Characters are counted by their first bytes, and the loop stops at the start of the 17th, so
    // the 16th is kept whole. An ASCII key gives i = 16; one two-byte character among the first 16
    // gives 17 bytes, which checkSizes then refuses as an IV.
    std::size_t chars = 0, i = 0;
    for (; i < key.size(); ++i) {
        if ((static_cast<unsigned char>(key[i]) & 0xC0) == 0x80) continue; // inside a character
        if (chars == IV_CHARACTERS) break;
        ++chars;
    }
    if (chars < IV_CHARACTERS) throw std::out_of_range("the key text is shorter than 16 characters");
    return key.substr(0, i);
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    // Surrogates and values past the Unicode range have no UTF-8 form; replacing them here keeps
    // the output well formed for every caller.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-8 as a text reader takes it: each ill-formed sequence becomes U+FFFD.
std::string fromUtf8(std::span<const std::uint8_t> b) {
    std::string out;
    out.reserve(b.size());
    std::size_t i = 0;
    while (i < b.size()) {
        const std::uint8_t c = b[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int len = 0;
        std::uint32_t cp = 0, min = 0;
        // `min` is the smallest code point that needs this length, which catches overlong forms:
        // C0 80 gives 0, below 0x80. A stray continuation byte matches no branch and leaves `len`
        // at 0.
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        int got = 1;
        // Stops at the first byte that does not continue the sequence, so that byte is read again
        // as a new start: E2 82 41 becomes U+FFFD and then "A".
        while (len > 0 && got < len && i + got < b.size() && (b[i + got] & 0xC0) == 0x80) {
            cp = (cp << 6) | (b[i + got] & 0x3F);
            ++got;
        }
        if (len == 0 || got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            appendUtf8(out, 0xFFFD);
            // `got` is at least 1, so the loop moves on even over bad input.
            i += got;
        } else {
            appendUtf8(out, cp);
            i += len;
        }
    }
    return out;
}

// UTF-16 or UTF-32 in the order given; an unpaired surrogate becomes U+FFFD.
std::string fromWide(std::span<const std::uint8_t> b, int unit, bool bigEndian) {
    std::string out;
    // Reads one unit at byte i, which the caller has checked to be complete. Big-endian 00 41 and
    // little-endian 41 00 both give 0x41.
    auto at = [&](std::size_t i) {
        std::uint32_t v = 0;
        for (int k = 0; k < unit; ++k)
            v |= std::uint32_t(b[i + k]) << (8 * (bigEndian ? unit - 1 - k : k));
        return v;
    };
    std::size_t i = 0;
    for (; i + unit <= b.size(); i += unit) {
        std::uint32_t cp = at(i);
        // A high surrogate is joined only if a complete second unit follows; otherwise it goes to
        // appendUtf8 as it is and is replaced there.
        if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 2 * unit <= b.size()) {
            const std::uint32_t lo = at(i + unit);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                // Skips the low half in addition to the loop's own step. When the pair does not
                // match, the second unit is decoded on its own.
                i += unit;
            }
        }
        appendUtf8(out, cp);
    }
    if (i < b.size()) appendUtf8(out, 0xFFFD); // a trailing part of a unit
    return out;
}

// The decrypted bytes as text: a byte-order mark at the start chooses the
// encoding and is dropped; without one they are UTF-8.
std::string decodeText(std::span<const std::uint8_t> b) {
    auto starts = [&](std::initializer_list<std::uint8_t> bom) {
        return b.size() >= bom.size() && std::equal(bom.begin(), bom.end(), b.begin());
    };
    if (starts({0xEF, 0xBB, 0xBF})) return fromUtf8(b.subspan(3));
    // Tested before the two-byte marks, because this one begins with FF FE, the UTF-16
    // little-endian mark.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return fromWide(b.subspan(4), 4, false);
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return fromWide(b.subspan(4), 4, true);
    if (starts({0xFF, 0xFE})) return fromWide(b.subspan(2), 2, false);
    if (starts({0xFE, 0xFF})) return fromWide(b.subspan(2), 2, true);
    return fromUtf8(b);
}

// Gives -1 for everything else, "=" included, so padding has to be handled by the decoder.
int alphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict standard Base64, or a reason it is not.
const char* decodeBase64(std::string_view text, Security::Bytes& out) {
    // Empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) return "Base64 text must come in groups of four characters";
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    out.clear();
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d = alphabetIndex(c);
            if (d < 0) {
                // "=" is accepted only in the last `pad` places of the last group: with one "="
                // that is k = 3, with two k = 2 and 3.
                if (c != '=' || !last || k < 4 - pad) return "not Base64: a character outside its alphabet";
                d = 0;
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // "QUI=" gives v = 0x414200 with pad 1, so 0x41 and 0x42 are written and the third byte is
        // left out.
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (!last || pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (!last || pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    // Null means success. After a failure `out` may hold the groups decoded so far, so callers
    // discard it.
    return nullptr;
}

} // namespace

// Stores the text without checking it; isUsableKey is a separate question for the caller to ask.
void Security::setSecret(std::string keyText) { secret() = std::move(keyText); }
bool Security::hasSecret() { return !secret().empty(); }

// Narrower than what the cipher accepts: 32 ASCII letters or digits, so the key is 32 bytes and
// its first 16 characters are exactly 16 bytes of IV.
bool Security::isUsableKey(std::string_view keyText) {
    if (keyText.size() != 32) return false;
    for (char c : keyText) {
        if (alphabetIndex(c) < 0 || c == '+' || c == '/') return false;
    }
    return true;
}

std::string Security::toBase64(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (n > 1) v |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        out.push_back(ALPHABET[(v >> 18) & 63]);
        out.push_back(ALPHABET[(v >> 12) & 63]);
        // A short last group is filled with "=": the bytes 41 42 give "QUI=".
        out.push_back(n > 1 ? ALPHABET[(v >> 6) & 63] : '=');
        out.push_back(n > 2 ? ALPHABET[v & 63] : '=');
    }
    return out;
}

Security::Bytes Security::fromBase64(std::string_view text) {
    Bytes out;
    if (const char* why = decodeBase64(text, out)) throw Base64Error(why);
    return out;
}

// Empty text gives an empty array, not nullopt, so a caller must test for emptiness separately.
std::optional<Security::Bytes> Security::tryFromBase64(std::string_view text) noexcept {
    try {
        Bytes out;
        if (decodeBase64(text, out)) return std::nullopt;
        return out;
    } catch (...) { // memory
        return std::nullopt;
    }
}

Security::Bytes Security::EncryptStringToBytes(std::string_view plainText, std::span<const std::uint8_t> key,
                                               std::span<const std::uint8_t> iv) {
    // Empty arguments are tested before the sizes, so the exception names the argument at fault.
    if (plainText.empty()) throw ArgumentError("plainText");
    if (key.empty()) throw ArgumentError("key");
    if (iv.empty()) throw ArgumentError("iv");
    checkSizes(key, iv);
    const std::span<const std::uint8_t> in = bytesOf(plainText);
    // cbc passes the length as an int; the margin of 32 keeps the padded length within that range
    // too.
    if (in.size() > static_cast<std::size_t>(INT32_MAX) - 32) throw CipherError("the text is too long");
    Bytes out;
    if (!cbc(true, key, iv, in, out)) throw CipherError("encryption failed");
    return out;
}

std::string Security::DecryptStringFromBytes(std::span<const std::uint8_t> cipherText,
                                             std::span<const std::uint8_t> key,
                                             std::span<const std::uint8_t> iv) {
    // No ciphertext at all throws, unlike damaged ciphertext, which is answered with the marker
    // text.
    if (cipherText.empty()) throw ArgumentError("cipherText");
    if (key.empty()) throw ArgumentError("key");
    if (iv.empty()) throw ArgumentError("iv");
    checkSizes(key, iv);
    // From here on every failure (not whole blocks, bad padding from a wrong key or
    // damaged bytes) is the one answer "keyError".
    if (cipherText.size() > static_cast<std::size_t>(INT32_MAX) - 32) return KEY_ERROR;
    Bytes out;
    if (!cbc(false, key, iv, cipherText, out)) return KEY_ERROR;
    return decodeText(out);
}

std::string Security::EncryptStringAES(std::string_view plainText) {
    return EncryptStringAES(plainText, secret());
}

std::string Security::EncryptStringAES(std::string_view plainText, std::string_view key) {
    // Throws std::out_of_range for a short key text before anything is encrypted.
    const std::string_view iv = ivText(key);
    // The whole key text serves as the key, so it must be 16, 24 or 32 bytes long.
    return toBase64(EncryptStringToBytes(plainText, bytesOf(key), bytesOf(iv)));
}

Security::Bytes Security::EncryptStringAESToBytes(std::string_view plainText) {
    // A view into the shared text, not a copy, so setSecret must not run while it is in use.
    const std::string_view key = secret();
    const std::string_view iv = ivText(key);
    return EncryptStringToBytes(plainText, bytesOf(key), bytesOf(iv));
}

std::string Security::DecryptStringAES(std::string_view cipherText) {
    return DecryptStringAES(cipherText, secret());
}

std::string Security::DecryptStringAES(std::string_view cipherText, std::string_view key) {
    // Taken before the Base64 is decoded, so a short key is reported first even if the text is
    // malformed too.
    const std::string_view iv = ivText(key);
    // Base64Error leaves from here to the caller; it is not turned into the marker text.
    const Bytes bytes = fromBase64(cipherText);
    return DecryptStringFromBytes(bytes, bytesOf(key), bytesOf(iv));
}

} // namespace vl
