/*
 * Picks a knight's colour by stored id or at random, and gives white when the list is empty.
 */
#include "base/MatchSetup.h"

#include "platform/engine/Random.h"

namespace vl {

const MatchSetup* MatchSetup::current = nullptr;

Color MatchSetup::selectedKnightColor(int colorId) const {
    if (colorList.empty()) return Color::white();
    if (colorId < 0 || static_cast<size_t>(colorId) >= colorList.size()) return colorList.front();
    return colorList[static_cast<size_t>(colorId)];
}

Color MatchSetup::randomKnightColor(Random& rng) const {
    if (colorList.empty()) return Color::white();
    // The upper bound is exclusive: with six colours r runs from 0 to 5.
    const int r = rng.range(0, static_cast<int>(colorList.size()));
    return colorList[static_cast<size_t>(r)];
}

} // namespace vl
