#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace vl {

// How many entries ahead a pass over thousands of scattered states asks for the one it
// will read: far enough for the load to arrive in time, near enough to find it still cached.
inline constexpr std::size_t LOOK_AHEAD = 16;

// Walks ahead of a pass and asks each stage for its entry: stage k for the one
// LOOK_AHEAD >> k places on. A chain of loads is asked for link by link, each stage
// reading only what the stage before it asked for. It only asks for memory: the pass
// reads everything again itself.
//
// Cursor walks the pass's sequence (done(), at(), next()); a stage is called with at().
template <typename Cursor, typename... Stages> class LookAhead {
public:
    static_assert(sizeof...(Stages) >= 1 && (LOOK_AHEAD >> (sizeof...(Stages) - 1)) >= 1);

    // `from` stands where the pass begins.
    explicit LookAhead(const Cursor& from, Stages... stages) : stages_(std::move(stages)...) {
        for (std::size_t k = 0; k < sizeof...(Stages); ++k) {
            cursors_[k] = from;
            for (std::size_t n = LOOK_AHEAD >> k; n > 0 && !cursors_[k].done(); --n)
                cursors_[k].next();
        }
    }

    // Once for every entry the pass moves on by.
    [[gnu::always_inline]] void next() { nextAll(std::index_sequence_for<Stages...>{}); }

    // For a pass over places it may revisit or jump over (Cursor::seeking): asks each stage
    // for the entry its distance on from place `at`.
    [[gnu::always_inline]] void from(std::size_t at) { fromAll(at, std::index_sequence_for<Stages...>{}); }

private:
    template <std::size_t... K> [[gnu::always_inline]] void nextAll(std::index_sequence<K...>) {
        (stepOn(cursors_[K], std::get<K>(stages_)), ...);
    }
    // On copies: the pass's own place says where each stage stands, and nothing is kept.
    template <std::size_t... K>
    [[gnu::always_inline]] void fromAll(std::size_t at, std::index_sequence<K...>) {
        (askAt(cursors_[K].seeking(at + (LOOK_AHEAD >> K)), std::get<K>(stages_)), ...);
    }
    template <typename Stage> [[gnu::always_inline]] static void stepOn(Cursor& c, Stage& stage) {
        if (c.done()) return;
        stage(c.at());
        c.next();
    }
    template <typename Stage> [[gnu::always_inline]] static void askAt(const Cursor& c, Stage& stage) {
        if (!c.done()) stage(c.at());
    }

    std::array<Cursor, sizeof...(Stages)> cursors_;
    std::tuple<Stages...> stages_;
};

namespace detail {
// The empty asm keeps the ask: a stage that only prefetches is otherwise judged to do
// nothing, and the compiler drops its call.
[[gnu::always_inline]] inline void askForOne(const void* place) {
#if !defined(__wasm__) // no cache to ask there
    __builtin_prefetch(place);
    asm volatile("" ::"r"(place));
#else
    (void)place;
#endif
}
} // namespace detail

// Asks the memory for the places a pass will read (fields of one object, say), whatever
// lines they fall in: for a stage of a LookAhead.
template <typename... T> [[gnu::always_inline]] inline void askFor(const T*... places) {
    (detail::askForOne(places), ...);
}

// The places of a list that may grow or shrink while the pass walks it.
template <typename T> class ListCursor {
public:
    ListCursor() = default;
    explicit ListCursor(const std::vector<T>& list, std::size_t from = 0) : list_(&list), at_(from) {}
    [[nodiscard]] bool done() const { return at_ >= list_->size(); }
    [[nodiscard]] std::size_t at() const { return at_; }
    void next() { ++at_; }
    [[nodiscard]] ListCursor seeking(std::size_t at) const { return ListCursor(*list_, at); }

private:
    const std::vector<T>* list_ = nullptr;
    std::size_t at_ = 0;
};

// The places 0 to count - 1.
class CountCursor {
public:
    CountCursor() = default;
    explicit CountCursor(std::size_t count, std::size_t from = 0) : count_(count), at_(from) {}
    [[nodiscard]] bool done() const { return at_ >= count_; }
    [[nodiscard]] std::size_t at() const { return at_; }
    void next() { ++at_; }
    [[nodiscard]] CountCursor seeking(std::size_t at) const { return CountCursor(count_, at); }

private:
    std::size_t count_ = 0;
    std::size_t at_ = 0;
};

} // namespace vl
