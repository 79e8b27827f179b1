#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vl {

// A class-level event: listeners subscribe and unsubscribe; raising it with no
// listeners does nothing. Listeners added or removed during a raise take effect
// from the next raise.
template <typename... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token subscribe(Handler handler) {
        Token token = ++nextToken_;
        handlers_.push_back({token, std::move(handler)});
        return token;
    }

    void unsubscribe(Token token) {
        for (auto& entry : handlers_) {
            if (entry.token == token) entry.token = 0;
        }
        if (raising_ == 0) compact();
    }

    void raise(Args... args) {
        if (handlers_.empty()) return;
        ++raising_;
        size_t count = handlers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (handlers_[i].token != 0) handlers_[i].handler(args...);
        }
        if (--raising_ == 0) compact();
    }

    [[nodiscard]] size_t listenerCount() const {
        size_t n = 0;
        for (auto& e : handlers_)
            n += e.token != 0;
        return n;
    }

    void clear() { handlers_.clear(); }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    void compact() {
        std::erase_if(handlers_, [](const Entry& e) { return e.token == 0; });
    }
    std::vector<Entry> handlers_;
    Token nextToken_ = 0;
    int raising_ = 0;
};

} // namespace vl
