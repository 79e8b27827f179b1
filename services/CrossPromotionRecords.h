#pragma once

// The records the game and the cross-promotion service exchange. Each is a JSON
// object of its fields, in field order, written compactly; encrypted with the
// payload cipher (Security.h) and carried as Base64 in the envelope {"data":"..."}.
//
// Reading is for bytes from the network: nothing throws; a member that is missing,
// of the wrong type or of an absurd size leaves its field empty (texts "", numbers
// 0); members the record does not have are ignored. Only a text that is not a JSON
// object at all, Base64 that is not Base64, or a ciphertext that does not decrypt
// fails the reading, with a one-line reason that quotes nothing it read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

struct CrossPromotionGetData {
    std::string udid;
    std::string os;
    std::string bundleId;
    std::int32_t sessionId = 0;
};

struct CrossPromotionPostData {
    std::string udid;
    std::string os;
    std::string bundleId;
    std::int32_t sessionId = 0;
    std::string type;
    std::string appBundleId;
};

// The envelope.
struct Data {
    std::string data;
};

struct CrossPromotionServiceResult {
    std::string imageUrl;
    std::string appName;
    std::string appUrl;
    std::string appBundleId;
    std::int32_t version = 0;
    bool operator==(const CrossPromotionServiceResult&) const = default;
};

namespace promo {

// Bounds on what is read: a larger text is taken as absent.
inline constexpr std::size_t MAX_TEXT_BYTES = 64 * 1024; // a whole envelope or record
inline constexpr std::size_t MAX_ADDRESS_BYTES = 2048;   // imageUrl, appUrl
inline constexpr std::size_t MAX_NAME_BYTES = 256;       // appName, identifiers, types

// Compact JSON, members in field order.
[[nodiscard]] std::string toJson(const CrossPromotionGetData& r);
[[nodiscard]] std::string toJson(const CrossPromotionPostData& r);
[[nodiscard]] std::string toJson(const CrossPromotionServiceResult& r);

// {"data":"<base64>"}: the Base64 alphabet needs no escaping.
[[nodiscard]] std::string envelope(std::string_view base64);

[[nodiscard]] std::optional<Data> readEnvelope(std::string_view text, std::string& error) noexcept;
[[nodiscard]] std::optional<CrossPromotionServiceResult> readServiceResult(std::string_view text,
                                                                           std::string& error) noexcept;
[[nodiscard]] std::optional<CrossPromotionGetData> readGetData(std::string_view text,
                                                               std::string& error) noexcept;
[[nodiscard]] std::optional<CrossPromotionPostData> readPostData(std::string_view text,
                                                                 std::string& error) noexcept;

// A request body: the record's JSON encrypted with `key` (or the shared key text),
// in the envelope. Throws what the cipher throws (an unusable key).
[[nodiscard]] std::string requestBody(const std::string& json, std::string_view key);
[[nodiscard]] std::string requestBody(const std::string& json); // with the shared key text

// A body as it came over the wire: envelope, Base64, decryption with `key` (or the
// shared key text), the plaintext; every failure gives nothing and its reason.
[[nodiscard]] std::optional<std::string> openBody(std::string_view body, std::string_view key,
                                                  std::string& error) noexcept;
[[nodiscard]] std::optional<std::string> openBody(std::string_view body, std::string& error) noexcept;

} // namespace promo

} // namespace vl
