/*
 * Keeps the values in one map and, in a second, a rising number given to each key when it is first
 * written. set() adds a new key to both, remove() erases it from both, and keys() sorts by the
 * number to list the oldest first. A write that runs out of memory is dropped rather than thrown.
 */
#include "platform/store/MemoryStore.h"

#include <algorithm>
#include <utility>

namespace vl {

const MemoryStore::Value* MemoryStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void MemoryStore::set(std::string_view key, Value value) {
    try {
        auto it = values_.find(key);
        if (it == values_.end()) {
            order_.insert_or_assign(std::string(key), ++written_);
            values_.emplace(std::string(key), std::move(value));
        } else {
            // The key keeps its number: writing a, b, a leaves the order a, b. Removing a and
            // writing it again gives it number 3, after b.
            it->second = std::move(value);
        }
    } catch (...) {
        // Out of memory: the write is lost, but nothing escapes.
    }
}

int32_t MemoryStore::getInt(std::string_view key) const {
    const Value* v = find(key);
    const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
    return i ? *i : 0;
}

void MemoryStore::setInt(std::string_view key, int32_t value) { set(key, value); }

std::string MemoryStore::getString(std::string_view key) const {
    try {
        const Value* v = find(key);
        const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
        return s ? *s : std::string();
    } catch (...) {
        return {};
    }
}

void MemoryStore::setString(std::string_view key, std::string_view value) {
    // The string is built before set() is entered, so the catch in there would not cover a failure
    // here.
    try {
        set(key, std::string(value));
    } catch (...) {
    }
}

bool MemoryStore::hasKey(std::string_view key) const { return find(key) != nullptr; }

void MemoryStore::remove(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    if (auto it = order_.find(key); it != order_.end()) order_.erase(it);
}

std::vector<std::string> MemoryStore::keys() const {
    std::vector<std::pair<std::uint64_t, const std::string*>> byAge;
    byAge.reserve(order_.size());
    for (const auto& [key, when] : order_)
        byAge.emplace_back(when, &key);
    // Pairs compare by number first, and no two keys share one, so the addresses never decide.
    std::sort(byAge.begin(), byAge.end());
    std::vector<std::string> out;
    out.reserve(byAge.size());
    for (const auto& [when, key] : byAge)
        out.push_back(*key);
    return out;
}

} // namespace vl
