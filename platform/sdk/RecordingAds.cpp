/*
 * Hands out fake interstitials that note each create, load, show and destroy as text in the
 * owner's calls. A load only queues the ad in loading_; completeLoads() later marks the queued ads
 * loaded and empties the queue.
 */
#include <algorithm>

#include "platform/sdk/Ads.h"

namespace vl {

class RecordingAds::Ad final : public Interstitial {
public:
    Ad(RecordingAds& owner, int number) : owner_(owner), alive_(owner.alive_), number_(number) {}
    ~Ad() override {
        // The weak pointer tells whether the owner still exists. Erasing drops every entry of this
        // ad, even after two loads.
        if (!alive_.expired()) std::erase(owner_.loading_, this);
    }
    void load() override {
        record("load");
        owner_.loading_.push_back(this);
    }
    bool isLoaded() const override { return loaded_; }
    void show() override { record("show"); }
    void destroy() override { record("destroy"); }
    void markLoaded() { loaded_ = true; }

private:
    void record(const char* what) {
        if (!alive_.expired()) owner_.calls.push_back(std::string(what) + " #" + std::to_string(number_));
    }
    RecordingAds& owner_;
    std::weak_ptr<bool> alive_;
    int number_;
    bool loaded_ = false;
};

std::unique_ptr<Interstitial> RecordingAds::createInterstitial(const std::string& unitId) {
    calls.push_back("create " + unitId);
    return std::make_unique<Ad>(*this, ++created_);
}

void RecordingAds::completeLoads() {
    for (Ad* ad : loading_)
        ad->markLoaded();
    loading_.clear();
}

} // namespace vl
