#pragma once

#include <string>

namespace vl {

class KeyValueStore;

// What outside services are told about the device and the platform.
struct DeviceInfo {
    // Where the device's identifier is kept once made.
    static constexpr const char* IDENTIFIER_KEY = "DeviceUniqueIdentifier";

    // 32 random hexadecimal digits made once and kept in the stored preferences (a bad stored
    // value is replaced); the match's seeded random source is never touched.
    static std::string uniqueIdentifier(KeyValueStore& prefs);
    // The running platform as the engine's platform list names it ("Android",
    // "IPhonePlayer", "LinuxPlayer", ...).
    static const char* platformName();
};

} // namespace vl
