/*
 * Passes a component's requests on to the scene that holds its object: enabling goes to the
 * scene's activate and deactivate steps, routines to its scheduler. The way there is object_,
 * which is null until GameObject::attach sets it; before that the queries answer null or false and
 * the stop calls do nothing. deltaTime() and random() read through object_ directly, so they need
 * an attached component.
 */
#include "platform/engine/Component.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace vl {

Scene* Component::scene() const { return object_ ? object_->scene() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !removed_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // On an inactive object only the flag changes, and no enable or disable step runs.
    if (!object_ || !object_->activeInHierarchy()) return;
    Scene* s = object_->scene();
    if (!(s->loaded_ || s->loading_)) return;
    if (enabled)
        s->activateComponent(this);
    else
        s->deactivateComponent(this);
}

RoutineHandle Component::startRoutine(Routine routine) {
    if (!object_ || !object_->activeInHierarchy() || removed_) {
        Log::warning("routine not started: its object is not active" +
                     (object_ ? " ('" + object_->name() + "')" : std::string()));
        return {};
    }
    return object_->scene()->routines_.start(this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) {
    if (object_) object_->scene()->routines_.stop(handle);
}

void Component::stopAllRoutines() {
    if (object_) object_->scene()->routines_.stopAll(this);
}

bool Component::isRoutineRunning(RoutineHandle handle) const {
    return object_ && object_->scene()->routines_.isRunning(handle);
}

float Component::deltaTime() const { return object_->scene()->time().deltaTime; }
Random& Component::random() const { return object_->scene()->random(); }

} // namespace vl
