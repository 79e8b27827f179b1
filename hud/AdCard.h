#pragma once

#include "platform/engine/Component.h"

namespace vl {

class Button;

// The desktop's advertisement: a veil over every screen with a card the player
// closes (its close button, Escape, the back key, gamepad B). It sits on the veil's
// own object, so it runs only while shown. While it shows the match beneath holds
// still (Game::step): the player cannot see it.
class AdCard : public Behaviour<AdCard> {
public:
    Button* closeButton = nullptr;

    void show();
    void close();
    [[nodiscard]] bool showing() const;
    // The advertisement on screen now, if any (an autopilot closes it as a player would).
    [[nodiscard]] static AdCard* onScreen() { return onScreen_; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void update() override;
    void remapReferences(const ReferenceMap& m) override;

private:
    static AdCard* onScreen_;
};

} // namespace vl
