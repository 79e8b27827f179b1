#pragma once

// Random identifiers and secrets, and the hash the store keeps of a secret.

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::server {

// `bytes` random bytes from OpenSSL's generator, written as lower-case hex.
[[nodiscard]] std::string randomHex(std::size_t bytes);
// Raw 32-byte SHA-256 of the bytes.
[[nodiscard]] std::string sha256(std::string_view bytes);
[[nodiscard]] std::string toHex(std::string_view bytes);
[[nodiscard]] bool isLowerHex(std::string_view text, std::size_t length);
// Equal in time independent of where they differ.
[[nodiscard]] bool sameBytes(std::string_view a, std::string_view b);
// A transfer code: 8 characters of an alphabet without look-alikes, as "XXXX-XXXX".
[[nodiscard]] std::string randomTransferCode();
// What a player typed, as stored: upper case, dash and spaces dropped; empty when it cannot be one.
[[nodiscard]] std::string normaliseTransferCode(std::string_view typed);

} // namespace vl::server
