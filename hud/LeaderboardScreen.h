#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace vl {

class LocalGameService;
class SocialPlatformsManager;
class UIText;

// The desktop game service's leaderboard screen, in the game's own style: the
// best five of each board, opened when the service is asked to show its UI.
class LeaderboardScreen : public Behaviour<LeaderboardScreen> {
public:
    static constexpr int BOARDS = 3;
    static constexpr int ROWS = 5;
    GameObject* panel = nullptr;
    UIText* cells[BOARDS][ROWS] = {};
    LocalGameService* service = nullptr;
    SocialPlatformsManager* social = nullptr;

    void update() override;
    void show();
    void hide();
    void remapReferences(const ReferenceMap& m) override;

private:
    std::string scratch_;
    bool refreshPending_ = false;
};

} // namespace vl
