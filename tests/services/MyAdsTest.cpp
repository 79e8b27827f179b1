/*
 * Checks the life of the full-screen advertisement: created and loaded at start, shown if ready,
 * then replaced by a new one. The recorder numbers the loads and completes them only when told, so
 * a test decides whether the advertisement is ready when showAndRenew() is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/sdk/Ads.h"
#include "platform/sdk/Services.h"
#include "services/MyAds.h"

using namespace vl;

namespace {

class AdsTest : public ::testing::Test {
protected:
    RecordingAds ads;
    Scene scene{1};

    void SetUp() override {
        Services::setAds(&ads);
        auto* my = scene.createObject("MyAds")->addComponent<MyAds>();
        my->applicationId = "app-1";
        my->interstitialUnitId = "unit-9";
        // The identifiers must be set before this, since loading starts the network with them.
        scene.load();
    }
    void TearDown() override { Services::setAds(nullptr); }
};

using Calls = std::vector<std::string>;

TEST_F(AdsTest, CreationStartsTheNetworkAndLoadsTheFirstAdvertisement) {
    EXPECT_EQ(ads.calls, (Calls{"start app-1", "create unit-9", "load #1"}));
}

TEST_F(AdsTest, ABiggerStartBeforeTheLoadShowsNothingAndRequestsAgain) {
    ads.calls.clear();
    MyAds::showAndRenew();
    // Number 1 has not finished loading, so it is neither shown nor destroyed by a call; number 2
    // is simply requested.
    EXPECT_EQ(ads.calls, (Calls{"create unit-9", "load #2"}));
}

TEST_F(AdsTest, TwoBiggerStartsAfterLoadsEachShowOne) {
    ads.calls.clear();
    ads.completeLoads();
    MyAds::showAndRenew();
    // Makes number 2 ready; without it the second call would show nothing.
    ads.completeLoads();
    MyAds::showAndRenew();
    EXPECT_EQ(ads.calls, (Calls{"show #1", "destroy #1", "create unit-9", "load #2", "show #2", "destroy #2",
                                "create unit-9", "load #3"}));
}

TEST(Ads, WithoutANetworkNothingIsAskedAndTheBiggerStartGoesOn) {
    Scene scene{1};
    scene.createObject("MyAds")->addComponent<MyAds>();
    scene.load();
    MyAds::showAndRenew();
    // With no network installed, both the start and the renewal must leave this pointer null.
    EXPECT_EQ(MyAds::interstitial, nullptr);
}

} // namespace
