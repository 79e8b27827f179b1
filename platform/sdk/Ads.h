#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vl {

// One interstitial advertisement of the advertising network: it loads by the network's
// own work, and the game only asks whether it has loaded when it wants to show it.
class Interstitial {
public:
    virtual ~Interstitial() = default;
    // Loads a default request: no targeting, keywords or test devices.
    virtual void load() = 0;
    [[nodiscard]] virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    virtual void destroy() = 0;
};

// The advertising network's client.
class AdsNetwork {
public:
    virtual ~AdsNetwork() = default;
    virtual void start(const std::string& applicationId) = 0;
    [[nodiscard]] virtual std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) = 0;
};

// Records every call, for tests; loads complete when the test says so.
class RecordingAds final : public AdsNetwork {
public:
    // "start APP", "create UNIT", "load #N", "show #N", "destroy #N", N counting from 1.
    std::vector<std::string> calls;

    void start(const std::string& applicationId) override { calls.push_back("start " + applicationId); }
    std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) override;
    // Every interstitial loading so far becomes loaded.
    void completeLoads();

private:
    class Ad;
    std::vector<Ad*> loading_;
    int created_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vl
