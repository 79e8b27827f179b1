#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Small persistent preferences: each key holds either a 32-bit signed integer
// or a string. A key has exactly one kind at a time: the last write of a key
// replaces both its value and its kind. Reading a key as the other kind gives
// the default (0 or the empty string), as does reading an absent key; hasKey()
// tells an absent key from one holding 0 or "". Keys are compared byte for byte.
// A write is seen by every later read at once; it reaches permanent storage
// with the next commit(), together with every other write since the last
// one, as a whole or not at all. The game commits once at the end of each
// frame, so what one frame writes (a game over's records, say) lands together.
// Implementations are used from one thread and never throw.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual int32_t getInt(std::string_view key) const = 0; // 0 when absent
    virtual void setInt(std::string_view key, int32_t value) = 0;
    virtual std::string getString(std::string_view key) const = 0; // "" when absent
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    // The key is absent afterwards; the removal is saved with the next commit.
    virtual void remove(std::string_view key) = 0;
    // Every key, in the order each was first written (oldest first).
    virtual std::vector<std::string> keys() const = 0;
    // Reads `key`'s text when called, on any thread: what the worker thread calls to
    // read a large value (a cached picture) without the frame waiting. Reads in it
    // follow the writes made before it was made, aside ones included.
    [[nodiscard]] virtual std::function<std::string()> stringReader(std::string_view key) const {
        return [value = getString(key)] { return value; };
    }
    // Writes `key` (none when empty) and removes `removed` as one transaction, seen by
    // reads at once.
    // A store on disk saves it on a worker thread, so a large value (a cached
    // picture) never holds a frame up; its other writes wait for that to land.
    virtual void replaceAside(std::string_view key, std::string value,
                              const std::vector<std::string>& removed) {
        for (const std::string& r : removed)
            remove(r);
        if (!key.empty()) setString(key, value);
    }
    // Saves the writes since the last commit as one transaction. False when they
    // could not be saved: they are kept, and tried again by a later commit.
    virtual bool commit() { return true; }
};

} // namespace vl
