#pragma once

#include <cstdint>

#include "platform/engine/Component.h"

namespace vl {

class UIImage;

// Picks the colour of the player's knight; every step is stored at once.
class ColorSelector : public Behaviour<ColorSelector> {
public:
    std::int32_t colorId = 0;
    UIImage* bodyColor = nullptr;

    void awake() override;
    void start() override;
    void getNextColor();
    void getPrevColor();
    void remapReferences(const ReferenceMap& m) override { m(bodyColor); }

private:
    void stepFromShownColour(int count);
    void show();
};

} // namespace vl
