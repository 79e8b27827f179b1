/*
 * Turns the service's records into JSON text and back, and puts the encrypted envelope around them
 * or takes it off. Outgoing text goes from toJson to requestBody, which encrypts it and wraps the
 * Base64. Incoming text goes through openBody, which yields the plaintext, and then through one of
 * the record readers. The readers share the same lookup helpers, so size and type checks behave
 * alike for every record. No state is kept here, but the overloads without a key need the shared
 * key text to be set in Security first.
 */
#include "services/CrossPromotionRecords.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "services/Security.h"

namespace vl::promo {

namespace {

using Ordered = nlohmann::ordered_json;
using Json = nlohmann::json;

// The ordered type keeps members in order of insertion, so the assignments in each toJson fix the
// order on the wire; the indent of -1 leaves out line breaks and spaces.
std::string dump(const Ordered& j) {
    // A text that is not UTF-8 (a device value) is written with U+FFFD, never thrown over.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The object a text holds, or why there is none.
std::optional<Json> object(std::string_view text, const char* what, std::string& error) {
    // Tested before parsing, so an oversized body costs no parse. A text of exactly 65536 bytes
    // still passes.
    if (text.size() > MAX_TEXT_BYTES) {
        error = std::string(what) + " is too large";
        return std::nullopt;
    }
    // The final false turns parse exceptions off: malformed text comes back as a discarded value,
    // tested next.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        error = std::string(what) + " is not JSON";
        return std::nullopt;
    }
    // Valid JSON may still be an array, a number or null, which have no members to look up.
    if (!j.is_object()) {
        error = std::string(what) + " is not a JSON object";
        return std::nullopt;
    }
    return j;
}

// The limit counts bytes, not characters, and an overlong text is dropped whole, never cut: an
// address of 2049 bytes against a limit of 2048 reads as "".
std::string text(const Json& j, const char* key, std::size_t limit) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return {};
    const auto& s = it->get_ref<const std::string&>();
    return s.size() <= limit ? s : std::string();
}

std::int32_t integer(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return 0;
    // The parser stores non-negative integers as unsigned, so ordinary values take this branch;
    // 2147483648 is one too large and gives 0.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v <= std::uint64_t(std::numeric_limits<std::int32_t>::max()) ? static_cast<std::int32_t>(v)
                                                                            : 0;
    }
    // Also true for unsigned values, so it must come second: 18446744073709551615 converted to a
    // signed 64-bit number would become -1 and pass the range test.
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
                   ? static_cast<std::int32_t>(v)
                   : 0;
    }
    // Reached by texts, booleans and floating-point numbers; 3.0 counts as floating point and
    // gives 0.
    return 0;
}

// `f` must return an optional, since a failure is returned as nullopt. With noexcept, an exception
// not derived from std::exception would end the program.
template <typename F> auto guarded(std::string& error, F&& f) noexcept -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception&) { // memory: nothing else here throws
        error = "out of memory reading a record";
        return std::nullopt;
    }
}

} // namespace

// The member names must match those in readGetData: a mismatch raises no error, it leaves the
// field empty or 0 when read.
std::string toJson(const CrossPromotionGetData& r) {
    Ordered j;
    j["udid"] = r.udid;
    j["os"] = r.os;
    j["bundleId"] = r.bundleId;
    j["sessionId"] = r.sessionId;
    return dump(j);
}

std::string toJson(const CrossPromotionPostData& r) {
    Ordered j;
    j["udid"] = r.udid;
    j["os"] = r.os;
    j["bundleId"] = r.bundleId;
    j["sessionId"] = r.sessionId;
    j["type"] = r.type;
    j["appBundleId"] = r.appBundleId;
    return dump(j);
}

std::string toJson(const CrossPromotionServiceResult& r) {
    Ordered j;
    j["imageUrl"] = r.imageUrl;
    j["appName"] = r.appName;
    j["appUrl"] = r.appUrl;
    j["appBundleId"] = r.appBundleId;
    j["version"] = r.version;
    return dump(j);
}

// Nothing is escaped, so the argument must be Base64: a quote or backslash in it would break the
// JSON. "QUJD" gives {"data":"QUJD"}.
std::string envelope(std::string_view base64) {
    std::string out = "{\"data\":\"";
    out += base64;
    out += "\"}";
    return out;
}

// Succeeds with an empty text when "data" is missing or not a string; `open` tells that case
// apart.
std::optional<Data> readEnvelope(std::string_view body, std::string& error) noexcept {
    return guarded(error, [&]() -> std::optional<Data> {
        auto j = object(body, "the envelope", error);
        if (!j) return std::nullopt;
        return Data{text(*j, "data", MAX_TEXT_BYTES)};
    });
}

// An object with none of the members still succeeds: {} gives four empty texts and version 0, so
// the caller must test the fields it needs.
std::optional<CrossPromotionServiceResult> readServiceResult(std::string_view body,
                                                             std::string& error) noexcept {
    return guarded(error, [&]() -> std::optional<CrossPromotionServiceResult> {
        auto j = object(body, "the promotion", error);
        if (!j) return std::nullopt;
        CrossPromotionServiceResult r;
        r.imageUrl = text(*j, "imageUrl", MAX_ADDRESS_BYTES);
        r.appName = text(*j, "appName", MAX_NAME_BYTES);
        r.appUrl = text(*j, "appUrl", MAX_ADDRESS_BYTES);
        r.appBundleId = text(*j, "appBundleId", MAX_NAME_BYTES);
        r.version = integer(*j, "version");
        return r;
    });
}

std::optional<CrossPromotionGetData> readGetData(std::string_view body, std::string& error) noexcept {
    return guarded(error, [&]() -> std::optional<CrossPromotionGetData> {
        auto j = object(body, "the request", error);
        if (!j) return std::nullopt;
        // Filled by position, so this order must follow the declaration of the struct; two
        // exchanged texts would still compile.
        return CrossPromotionGetData{text(*j, "udid", MAX_NAME_BYTES), text(*j, "os", MAX_NAME_BYTES),
                                     text(*j, "bundleId", MAX_NAME_BYTES), integer(*j, "sessionId")};
    });
}

std::optional<CrossPromotionPostData> readPostData(std::string_view body, std::string& error) noexcept {
    return guarded(error, [&]() -> std::optional<CrossPromotionPostData> {
        auto j = object(body, "the report", error);
        if (!j) return std::nullopt;
        return CrossPromotionPostData{
            text(*j, "udid", MAX_NAME_BYTES),     text(*j, "os", MAX_NAME_BYTES),
            text(*j, "bundleId", MAX_NAME_BYTES), integer(*j, "sessionId"),
            text(*j, "type", MAX_NAME_BYTES),     text(*j, "appBundleId", MAX_NAME_BYTES)};
    });
}

// Unlike openBody, this lets exceptions through: an empty `json` or a key text under 16 characters
// throws.
std::string requestBody(const std::string& json, std::string_view key) {
    return envelope(Security::EncryptStringAES(json, key));
}

std::string requestBody(const std::string& json) { return envelope(Security::EncryptStringAES(json)); }

namespace {
template <typename Decrypt>
std::optional<std::string> open(std::string_view body, std::string& error, Decrypt&& decrypt) noexcept {
    return guarded(error, [&]() -> std::optional<std::string> {
        auto data = readEnvelope(body, error);
        if (!data) return std::nullopt;
        // Empty text would decode to no bytes and make the cipher throw for its argument, so it
        // gets its own reason here.
        if (data->data.empty()) {
            error = "the envelope has no \"data\" text";
            return std::nullopt;
        }
        // Handlers are tried in order, so Base64Error comes before the broader std::logic_error to
        // keep its own reason. Running out of memory matches none of them and goes on to
        // `guarded`.
        try {
            std::string plain = decrypt(data->data);
            // Decryption reports failure as this text, not by throwing. A record's JSON starts
            // with a brace, so it cannot be mistaken for it.
            if (plain == "keyError") {
                error = "the data does not decrypt with our key";
                return std::nullopt;
            }
            return plain;
        } catch (const Base64Error&) {
            error = "the data is not Base64";
        } catch (const std::logic_error&) { // an argument or a key too short
            error = "the key is not usable";
        } catch (const CipherError&) {
            error = "the key is not usable";
        }
        return std::nullopt;
    });
}
} // namespace

std::optional<std::string> openBody(std::string_view body, std::string_view key,
                                    std::string& error) noexcept {
    // Only the view is captured, which is enough because `open` calls the lambda before it
    // returns.
    return open(body, error,
                [key](const std::string& data) { return Security::DecryptStringAES(data, key); });
}

// Uses the shared key text as it is at the time of the call; while none is set, an envelope with
// data fails as "the key is not usable".
std::optional<std::string> openBody(std::string_view body, std::string& error) noexcept {
    return open(body, error, [](const std::string& data) { return Security::DecryptStringAES(data); });
}

} // namespace vl::promo
