// Any bytes on the way in from the cross-promotion service: the envelope, its Base64,
// the decryption and the record, as the client reads an answer. The first byte picks
// where the rest enters: 0 as the whole body; 1 as the plaintext, encrypted with the
// fuzzer's key into a proper envelope; 2 as ciphertext bytes, Base64'd into one.
// Nothing throws; a reading that fails says why on one line; a plaintext comes out as
// UTF-8 and, when it went in as BOM-less UTF-8, unchanged; a record's texts keep to
// their bounds.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "platform/ui/Utf8.h"
#include "services/CrossPromotionRecords.h"
#include "services/Security.h"

namespace {
void require(bool holds) {
    if (!holds) __builtin_trap();
}

// Made at start-up: the fuzzer needs a key, never a shipped one.
std::string& key() {
    static std::string k;
    return k;
}

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = vl::utf8::sequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::random_device rd;
    for (int i = 0; i < 32; ++i)
        key().push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[rd() % 62]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string body;
    switch (data[0] % 3) {
    case 0:
        body = rest;
        break;
    case 1:
        if (rest.empty()) return 0;
        body = vl::promo::requestBody(rest, key());
        break;
    default:
        body = vl::promo::envelope(
            vl::Security::toBase64({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()}));
        break;
    }
    // A plaintext that must come back as it went in: BOM-less UTF-8 that fits and is
    // not the one text that reads as a failure.
    const bool plainIn = data[0] % 3 == 1 && validUtf8(rest) && rest.rfind("\xEF\xBB\xBF", 0) != 0 &&
                         rest != "keyError" && body.size() <= vl::promo::MAX_TEXT_BYTES;
    std::string error;
    const auto plain = vl::promo::openBody(body, key(), error);
    if (!plain) {
        require(!error.empty() && error.find('\n') == std::string::npos);
        require(!plainIn);
        return 0;
    }
    require(validUtf8(*plain));
    if (plainIn) require(*plain == rest);
    const auto record = vl::promo::readServiceResult(*plain, error);
    if (!record) {
        require(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    require(record->imageUrl.size() <= vl::promo::MAX_ADDRESS_BYTES);
    require(record->appUrl.size() <= vl::promo::MAX_ADDRESS_BYTES);
    require(record->appName.size() <= vl::promo::MAX_NAME_BYTES);
    require(record->appBundleId.size() <= vl::promo::MAX_NAME_BYTES);
    // What was read writes back and reads again as the same record.
    const auto again = vl::promo::readServiceResult(vl::promo::toJson(*record), error);
    require(again && *again == *record);
    return 0;
}
