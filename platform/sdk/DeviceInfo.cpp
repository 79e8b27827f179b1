/*
 * Makes the install's random identifier on first use and reads it back afterwards, and gives the
 * platform name chosen at compile time. A stored value must pass isIdentifier() before it is
 * returned, so the digits written here have to keep to that same form.
 */
#include "platform/sdk/DeviceInfo.h"

#include <random>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

#include "platform/store/KeyValueStore.h"

namespace vl {

namespace {
bool isIdentifier(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}
} // namespace

std::string DeviceInfo::uniqueIdentifier(KeyValueStore& prefs) {
    std::string id = prefs.getString(IDENTIFIER_KEY);
    if (isIdentifier(id)) return id;
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device source;
    id.clear();
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = source();
        // Each 32-bit draw gives eight digits, lowest four bits first: 0x1234ABCD becomes
        // "dcba4321"; four draws make the 32.
        for (int k = 0; k < 8; ++k, v >>= 4)
            id.push_back(HEX[v & 0xF]);
    }
    prefs.setString(IDENTIFIER_KEY, id);
    return id;
}

const char* DeviceInfo::platformName() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(__APPLE__) && TARGET_OS_IPHONE
    return "IPhonePlayer";
#elif defined(__APPLE__)
    return "OSXPlayer";
#elif defined(_WIN32)
    return "WindowsPlayer";
#elif defined(__EMSCRIPTEN__)
    return "WebGLPlayer"; // the engine's name for a game in a browser page
#elif defined(__linux__)
    return "LinuxPlayer";
#else
    return "Unknown";
#endif
}

} // namespace vl
