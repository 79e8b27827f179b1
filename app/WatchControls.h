#pragma once

#include "app/SceneBuilder.h"
#include "platform/ui/Style.h"

namespace vl {

// What the bar over a watched match shows.
struct WatchState {
    bool watching = false;
    bool catchingUp = false;
    float progress = 0; // 0..1 of the catching up
    bool paused = false;
    int speedIndex = 0; // of MatchWatch::SPEEDS
};

// The play row with WATCH beside PLAY and DAILY, or the two alone.
void placePlayRow(const GameSceneRefs& refs, const UiStyle& style, bool withWatch);
// WATCH on the death card, or none.
void offerWatchOnDeathCard(const GameSceneRefs& refs, bool offer);
// The bar over the watched match as `state` says, hidden when nothing is watched.
void showWatchControls(const GameSceneRefs& refs, const UiStyle& style, const WatchState& state);

} // namespace vl
