/*
 * Showing and closing only switch the object's active state; the lifecycle hooks keep the shared
 * pointer to the card enabled last.
 */
#include "hud/AdCard.h"

#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace vl {

AdCard* AdCard::onScreen_ = nullptr;

void AdCard::onEnable() { onScreen_ = this; }

void AdCard::onDisable() {
    // Another card may have been enabled since; its pointer must survive this one going away.
    if (onScreen_ == this) onScreen_ = nullptr;
}

void AdCard::onDestroy() {
    if (onScreen_ == this) onScreen_ = nullptr;
}

void AdCard::remapReferences(const ReferenceMap& m) { m(closeButton); }

void AdCard::show() { gameObject()->setActive(true); }

void AdCard::close() { gameObject()->setActive(false); }

bool AdCard::showing() const { return gameObject()->activeInHierarchy(); }

void AdCard::update() {
    if (Input::get().cancelPressed()) close();
}

} // namespace vl
