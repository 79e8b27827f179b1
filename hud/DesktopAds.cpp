#include "hud/DesktopAds.h"

#include "hud/AdCard.h"
#include "platform/engine/Log.h"

namespace vl {

struct DesktopAds::State {
    Clock now;
    double loadSeconds = 0;
    AdCard* card = nullptr;
    bool started = false;
    int shown = 0;
};

class DesktopAds::Ad final : public Interstitial {
public:
    explicit Ad(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Every bigger start makes one, in the middle of play: a few reused slots keep it
    // off the heap (two live at once, the shown one and its renewal).
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    void load() override {
        loading_ = true;
        loadStart_ = state_->now();
    }
    [[nodiscard]] bool isLoaded() const override {
        return loading_ && !destroyed_ && state_->started &&
               state_->now() - loadStart_ >= state_->loadSeconds;
    }
    void show() override {
        if (!isLoaded() || !state_->card) return;
        state_->card->show();
        ++state_->shown;
    }
    // The card on screen stays until the player closes it, as a network's would.
    void destroy() override { destroyed_ = true; }

private:
    struct Slots;
    static Slots& slots();
    std::shared_ptr<State> state_;
    double loadStart_ = 0;
    bool loading_ = false;
    bool destroyed_ = false;
};

struct DesktopAds::Ad::Slots {
    static constexpr int COUNT = 4;
    alignas(Ad) unsigned char bytes[COUNT][sizeof(Ad)];
    bool used[COUNT] = {};
};

DesktopAds::Ad::Slots& DesktopAds::Ad::slots() {
    static Slots s;
    return s;
}

void* DesktopAds::Ad::operator new(std::size_t size) {
    Slots& s = slots();
    for (int i = 0; size == sizeof(Ad) && i < Slots::COUNT; ++i) {
        if (!s.used[i]) {
            s.used[i] = true;
            return s.bytes[i];
        }
    }
    return ::operator new(size);
}

void DesktopAds::Ad::operator delete(void* p) noexcept {
    Slots& s = slots();
    for (int i = 0; i < Slots::COUNT; ++i) {
        if (p == s.bytes[i]) {
            s.used[i] = false;
            return;
        }
    }
    ::operator delete(p);
}

DesktopAds::DesktopAds(Clock now, double loadSeconds) : state_(std::make_shared<State>()) {
    state_->now = std::move(now);
    state_->loadSeconds = loadSeconds;
}

DesktopAds::~DesktopAds() {
    // An advertisement left in a static slot must not reach a card or clock gone with the scene.
    state_->card = nullptr;
    state_->started = false;
}

void DesktopAds::start(const std::string& applicationId) {
    if (applicationId.empty()) {
        Log::info("advertising is off: no application identifier is set up");
        return;
    }
    state_->started = true;
}

std::unique_ptr<Interstitial> DesktopAds::createInterstitial(const std::string&) {
    return std::make_unique<Ad>(state_);
}

void DesktopAds::setCard(AdCard* card) { state_->card = card; }

int DesktopAds::shownCount() const { return state_->shown; }

} // namespace vl
