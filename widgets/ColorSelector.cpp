#include "widgets/ColorSelector.h"

#include "base/MatchSetup.h"
#include "base/PrefKeys.h"
#include "platform/engine/SceneRefs.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {
int colourCount() {
    return MatchSetup::current ? static_cast<int>(MatchSetup::current->colorList.size()) : 0;
}
} // namespace

void ColorSelector::awake() {
    if (!checkSceneRefs("ColorSelector", {{"bodyColor", bodyColor}})) setEnabled(false);
}

void ColorSelector::start() {
    colorId = Services::prefs().getInt(PrefKeys::PlayerColorId);
    show();
}

void ColorSelector::getNextColor() {
    const int n = colourCount();
    if (n == 0) return;
    stepFromShownColour(n);
    colorId = (colorId == n - 1) ? 0 : colorId + 1;
    Services::prefs().setInt(PrefKeys::PlayerColorId, colorId);
    show();
}

void ColorSelector::getPrevColor() {
    const int n = colourCount();
    if (n == 0) return;
    stepFromShownColour(n);
    colorId = (colorId == 0) ? n - 1 : colorId - 1;
    Services::prefs().setInt(PrefKeys::PlayerColorId, colorId);
    show();
}

// A stored index outside the list (the list became shorter, or the store was damaged)
// shows the first colour, so a step goes from there: next gives the second colour,
// previous the last, as they would from the first.
void ColorSelector::stepFromShownColour(int count) {
    if (colorId < 0 || colorId >= count) colorId = 0;
}

void ColorSelector::show() {
    if (!MatchSetup::current) return;
    bodyColor->color = MatchSetup::current->selectedKnightColor(colorId);
}

} // namespace vl
