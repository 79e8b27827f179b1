#include "hud/LeaderboardScreen.h"

#include "platform/engine/GameObject.h"
#include "platform/sdk/LocalGameService.h"
#include "platform/ui/UI.h"
#include "services/SocialPlatformsManager.h"

namespace vl {

void LeaderboardScreen::remapReferences(const ReferenceMap& m) {
    m(panel);
    for (auto& board : cells)
        for (auto*& c : board)
            m(c);
}

void LeaderboardScreen::update() {
    // Bests submitted on the way in (after a sign-in) reach the service at its next
    // poll, before the following frame: fill the boards again then.
    if (refreshPending_) {
        refreshPending_ = false;
        show();
    }
    if (service && service->takeLeaderboardRequest()) {
        show();
        refreshPending_ = true;
    }
}

void LeaderboardScreen::show() {
    if (!panel) return;
    if (service && social) {
        const std::string* ids[BOARDS] = {&social->scoreLeaderboardID, &social->surviveTimeLeaderboardID,
                                          &social->killCountLeaderboardID};
        for (int b = 0; b < BOARDS; ++b) {
            auto entries = service->bestEntries(*ids[b], ROWS);
            for (int r = 0; r < ROWS; ++r) {
                if (!cells[b][r]) continue;
                if (r < static_cast<int>(entries.size())) {
                    scratch_ = std::to_string(r + 1) + ".  " + std::to_string(entries[r].value);
                    if (b == 1) scratch_ += "s";
                } else {
                    scratch_ = r == 0 ? "no entry yet" : "";
                }
                cells[b][r]->text = scratch_;
            }
        }
    }
    panel->setActive(true);
}

void LeaderboardScreen::hide() {
    if (panel) panel->setActive(false);
}

} // namespace vl
