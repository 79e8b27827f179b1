#pragma once

#include <string>

namespace vl {

class KeyValueStore;

// What outside services are told about the device and the platform.
struct DeviceInfo {
    // Where the device's identifier is kept once made.
    static constexpr const char* IDENTIFIER_KEY = "DeviceUniqueIdentifier";

    // This installation's identifier: 32 hexadecimal digits drawn from the system's
    // random source the first time and kept in the stored preferences, so it stays
    // the same from launch to launch (a stored value that is not one is replaced).
    // The match's seeded random source is never touched.
    static std::string uniqueIdentifier(KeyValueStore& prefs);
    // The running platform as the engine's platform list names it ("Android",
    // "IPhonePlayer", "LinuxPlayer", ...).
    static const char* platformName();
};

} // namespace vl
