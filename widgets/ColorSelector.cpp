#include "widgets/ColorSelector.h"

#include "match/GameManager.h"
#include "match/PrefKeys.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {
int colourCount() {
    return GameManager::Instance ? static_cast<int>(GameManager::Instance->colorList.size()) : 0;
}
} // namespace

void ColorSelector::start() {
    colorId = Services::prefs().getInt(PrefKeys::PlayerColorId);
    show();
}

void ColorSelector::getNextColor() {
    int n = colourCount();
    if (n == 0) return;
    colorId = (colorId == n - 1) ? 0 : colorId + 1;
    // A stored index beyond a shortened list starts the cycle again.
    if (colorId < 0 || colorId >= n) colorId = 0;
    Services::prefs().setInt(PrefKeys::PlayerColorId, colorId);
    show();
}

void ColorSelector::getPrevColor() {
    int n = colourCount();
    if (n == 0) return;
    colorId = (colorId == 0) ? n - 1 : colorId - 1;
    if (colorId < 0 || colorId >= n) colorId = n - 1;
    Services::prefs().setInt(PrefKeys::PlayerColorId, colorId);
    show();
}

void ColorSelector::show() {
    if (!bodyColor || !GameManager::Instance) return;
    bodyColor->color = GameManager::Instance->getSelectedKnightColor(colorId);
}

} // namespace vl
