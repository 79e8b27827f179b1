#pragma once

#include "platform/store/KeyValueStore.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace vl {

// Preferences held in memory only: the twin of SqliteStore for tests, and the
// read cache inside it.
class MemoryStore final : public KeyValueStore {
public:
    using Value = std::variant<int32_t, std::string>;

    int32_t getInt(std::string_view key) const override;
    void setInt(std::string_view key, int32_t value) override;
    std::string getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    bool hasKey(std::string_view key) const override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;

    // The stored value with its kind, or null when the key is absent. The
    // pointer is valid until the next write.
    const Value* find(std::string_view key) const;
    void set(std::string_view key, Value value);
    std::size_t size() const { return values_.size(); }

    template <typename F> void forEach(F&& f) const {
        for (const auto& [key, value] : values_)
            f(key, value);
    }

private:
    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, std::uint64_t, std::less<>> order_; // when each key was first written
    std::uint64_t written_ = 0;
};

} // namespace vl
