#pragma once

// The payload cipher of the cross-promotion service: AES in CBC mode with PKCS#7
// padding, the key the UTF-8 bytes of one shared key text (32 characters: AES-256)
// and the IV its first 16 characters, the same for every message; ciphertext
// travels as standard one-line Base64. The service holds the same key text.
//
// Errors: an empty argument raises ArgumentError naming it ("plainText",
// "cipherText", "key", "iv"); a key text shorter than 16 characters raises
// std::out_of_range; key or IV bytes of a length AES does not take raise
// CipherError; text that is not Base64 raises Base64Error. A ciphertext that does
// not decrypt (wrong key, damaged, not whole blocks) gives the text "keyError".

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const char* paramName) : std::invalid_argument(paramName) {}
    [[nodiscard]] std::string_view paramName() const { return what(); }
};

class Base64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Security {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Encrypts with the shared key text, or with the one given.
    static std::string EncryptStringAES(std::string_view plainText);
    static std::string EncryptStringAES(std::string_view plainText, std::string_view key);
    static Bytes EncryptStringAESToBytes(std::string_view plainText);
    // The plaintext, or "keyError" when the ciphertext does not decrypt.
    static std::string DecryptStringAES(std::string_view cipherText);
    static std::string DecryptStringAES(std::string_view cipherText, std::string_view key);

    // The shared key text: a deployment setting, set once by the app before the scene
    // starts. Never written anywhere. Empty: none.
    static void setSecret(std::string keyText);
    [[nodiscard]] static bool hasSecret();
    // What a deployment may use as the key text: 32 ASCII letters and digits.
    [[nodiscard]] static bool isUsableKey(std::string_view keyText);

    // Standard Base64 (RFC 4648, section 4) on one line with "=" padding.
    [[nodiscard]] static std::string toBase64(std::span<const std::uint8_t> bytes);
    // Only that form is read: no line breaks or spaces, padding where it belongs.
    static Bytes fromBase64(std::string_view text); // throws Base64Error
    [[nodiscard]] static std::optional<Bytes> tryFromBase64(std::string_view text) noexcept;

private:
    friend struct SecurityTestAccess;
    static Bytes EncryptStringToBytes(std::string_view plainText, std::span<const std::uint8_t> key,
                                      std::span<const std::uint8_t> iv);
    static std::string DecryptStringFromBytes(std::span<const std::uint8_t> cipherText,
                                              std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> iv);
};

} // namespace vl
