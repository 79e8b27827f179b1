#pragma once

// AES (FIPS-197) in CBC mode with PKCS#7 padding, for the web page, which has no
// OpenSSL; the desktop keeps OpenSSL's. Tested byte for byte against OpenSSL. Its
// table look-ups are not constant-time: it only carries the cross-promotion's
// payloads, whose key ships inside the page anyway.

#include <cstdint>
#include <span>
#include <vector>

namespace vl::aes {

// `key` of 16, 24 or 32 bytes and an `iv` of 16; false for any other size.
[[nodiscard]] bool cbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                              std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out);
// False also for a ciphertext that is not whole blocks or whose padding is not PKCS#7.
[[nodiscard]] bool cbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                              std::span<const std::uint8_t> cipher, std::vector<std::uint8_t>& out);

} // namespace vl::aes
