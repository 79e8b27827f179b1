/*
 * Owns a scene's objects and takes their components through awake, onEnable, start, the per-frame
 * steps, onDisable and onDestroy. Components sit in one list in the order they were registered;
 * two bit sets over its indices tell `step` which to visit, and a linked queue holds those whose
 * start is still due. `destroy` only marks, and `flushRemovals` frees at the end of a step, so
 * pointers and indices hold while the frame's callbacks run. Callbacks may re-enter the scene,
 * which is why activation sets its flags before it calls them.
 */
#include "platform/engine/Scene.h"

#include <algorithm>
#include <bit>

#include "platform/engine/Log.h"
#include "platform/engine/LookAhead.h"

namespace vl {

Scene::Scene(std::uint64_t seed) : random_(seed) {
    // Steps that run while the scene loads see one nominal frame, as the first frame would.
    time_.deltaTime = 1.0f / 60.0f;
    objects_.reserve(4096);
    components_.reserve(16384);
    updateBits_.reserve(16384 / 64);
    lateUpdateBits_.reserve(16384 / 64);
    pending_.reserve(4096);
}

Scene::~Scene() {
    tearingDown_ = true;
    // Routine frames may refer to components: end them first.
    routines_.stopEverything();
    for (Component* c : components_) {
        if (c && c->awoken_) c->onDestroy();
    }
    // Once more, for routines that an onDestroy started; their components are still alive at this
    // point.
    routines_.stopEverything();
    objects_.clear();
}

GameObject* Scene::createObject(std::string_view name, GameObject* parent) {
    // Objects are held by pointer, so their addresses stay good when the list grows.
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(this, name)));
    GameObject* o = objects_.back().get();
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
        o->activeInHierarchy_ = parent->activeInHierarchy_;
    }
    return o;
}

void Scene::registerComponent(Component* c) {
    c->sceneIndex_ = static_cast<std::uint32_t>(components_.size());
    // Asked once and kept: `markStepping` goes by this answer for the component's whole life.
    c->hooks_ = static_cast<std::uint8_t>(c->frameHooks());
    components_.push_back(c);
    // One bit per component, rounded up to whole words: 65 components need two.
    const size_t words = (components_.size() + 63) / 64;
    if (updateBits_.size() < words) {
        updateBits_.resize(words, 0);
        lateUpdateBits_.resize(words, 0);
    }
    // Before loading, components just collect here and `load` activates them. During a copy the
    // count is above zero, and `instantiate` enables the whole tree afterwards.
    if (suppressActivation_ == 0 && (loaded_ || loading_) && c->object_->activeInHierarchy()) {
        activateComponent(c);
    }
}

void Scene::activateComponent(Component* c) {
    GameObject* o = c->object_;
    if (!c->awoken_) {
        // Set before the call, so an awake that leads back here does not run twice.
        c->awoken_ = true;
        c->awake();
        if (!c->started_) addPendingStart(c);
        // The awake may have switched its object off or removed the component; onEnable must not
        // follow then.
        if (!o->activeInHierarchy() || c->removed_) return;
    }
    if (c->enabled_ && !c->enableSent_) {
        c->enableSent_ = true;
        markStepping(c, true);
        markPendingReady(c, true);
        c->onEnable();
    }
}

void Scene::addPendingStart(Component* c) {
    std::uint32_t place;
    if (pendingFree_ != NO_PLACE) {
        place = pendingFree_;
        pendingFree_ = pending_[place].next;
    } else {
        place = static_cast<std::uint32_t>(pending_.size());
        pending_.push_back({});
    }
    // Outside a start pass a component joins at the end. During one it goes behind `insertAfter_`:
    // if A of A, B, C is starting and awakes X and Y, the queue becomes X, Y, B, C.
    const std::uint32_t after = inStartPass_ ? insertAfter_ : pendingLast_;
    const std::uint32_t next =
        after == NO_PLACE ? (inStartPass_ ? pendingFirst_ : NO_PLACE) : pending_[after].next;
    // Usually not ready yet, as onEnable comes after this, but the awake itself may already have
    // led to it.
    pending_[place] = {c, next, c->enableSent_};
    if (after == NO_PLACE)
        pendingFirst_ = place;
    else
        pending_[after].next = place;
    if (next == NO_PLACE) pendingLast_ = place;
    if (inStartPass_) insertAfter_ = place;
    c->pendingStart_ = place;
}

// The queue is linked one way only, so the caller must pass the place before this one, or NO_PLACE
// for the first. The freed place joins the free list through the same `next` field. The component
// must still exist, as its `pendingStart_` is cleared here.
void Scene::dropPendingStart(std::uint32_t place, std::uint32_t before) {
    const std::uint32_t next = pending_[place].next;
    if (before == NO_PLACE)
        pendingFirst_ = next;
    else
        pending_[before].next = next;
    if (pendingLast_ == place) pendingLast_ = before;
    pending_[place].component->pendingStart_ = NO_PLACE;
    pending_[place] = {nullptr, pendingFree_, false};
    pendingFree_ = place;
}

void Scene::markPendingReady(Component* c, bool ready) {
    if (c->pendingStart_ != NO_PLACE) pending_[c->pendingStart_].ready = ready;
}

void Scene::deactivateComponent(Component* c) {
    // Pairs the callbacks: onDisable is sent only to a component that got onEnable, and once for
    // each.
    if (!c->enableSent_) return;
    c->enableSent_ = false;
    markStepping(c, false);
    markPendingReady(c, false);
    c->onDisable();
}

void Scene::markStepping(Component* c, bool on) {
    const size_t i = c->sceneIndex_;
    if (i >= components_.size() || components_[i] != c) return; // not listed (yet)
    // Index 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    if (c->hooks_ & Component::UPDATE_HOOK) {
        if (on)
            updateBits_[i >> 6] |= bit;
        else
            updateBits_[i >> 6] &= ~bit;
    }
    if (c->hooks_ & Component::LATE_UPDATE_HOOK) {
        if (on)
            lateUpdateBits_[i >> 6] |= bit;
        else
            lateUpdateBits_[i >> 6] &= ~bit;
    }
}

// Removing components shifts the indices of those behind them, so both index and bits are derived
// anew from `enableSent_`.
void Scene::rebuildSteppingBits() {
    std::fill(updateBits_.begin(), updateBits_.end(), 0);
    std::fill(lateUpdateBits_.begin(), lateUpdateBits_.end(), 0);
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        c->sceneIndex_ = static_cast<std::uint32_t>(i);
        if (c->enableSent_) markStepping(c, true);
    }
}

namespace {

// The set bits one after the other, from a given place on: each word is taken once, as
// it stands when the cursor comes to it.
class BitCursor {
public:
    BitCursor() = default;
    BitCursor(const std::vector<std::uint64_t>& bits, size_t count, size_t from = 0)
        : bits_(&bits), count_(count), w_(from >> 6), at_(count) {
        if (from >= count_) return;
        // Masks off the bits below the start: from 70 keeps bits 6 and up of word 1.
        word_ = (*bits_)[w_] & (~std::uint64_t{0} << (from & 63));
        settle();
    }
    [[nodiscard]] bool done() const { return at_ >= count_; }
    [[nodiscard]] size_t at() const { return at_; }
    void next() {
        // Clears the lowest set bit: binary 1100 becomes 1000.
        word_ &= word_ - 1;
        settle();
    }

private:
    // On the lowest bit left, past the words with none.
    void settle() {
        while (word_ == 0) {
            if ((++w_ << 6) >= count_) {
                at_ = count_;
                return;
            }
            word_ = (*bits_)[w_];
        }
        // Components added during a pass may have bits in the last word beyond `count_`. With a
        // count of 70, a set bit 72 is cut to 70, which means done.
        at_ = std::min(count_, (w_ << 6) + static_cast<size_t>(std::countr_zero(word_)));
    }

    const std::vector<std::uint64_t>* bits_ = nullptr; // read where it stands: it may grow
    size_t count_ = 0, w_ = 0, at_ = 0;
    std::uint64_t word_ = 0;
};

// The first set bit at or after i, or count when there is none; inlined, as the pass
// calls it once for every component it visits.
[[gnu::always_inline]] inline size_t nextSetBit(const std::vector<std::uint64_t>& bits, size_t i,
                                                size_t count) {
    // A fresh cursor for each search reads the word again, so bits changed by the step just run
    // are taken into account.
    return BitCursor(bits, count, i).at();
}

} // namespace

// Visits the set bits in creation order, reading each as the visit reaches it, so a
// component an earlier step switched on is seen; components and objects are asked for ahead.
template <typename Step>
void Scene::runSteps(const std::vector<std::uint64_t>& bits, size_t count, Step step) {
    // The look-ahead has cursors of its own and decides nothing about who is stepped; the loop
    // below searches the live bits. `count` is fixed by the caller, so components added during the
    // pass are not visited in it.
    LookAhead ahead(
        BitCursor(bits, count),
        [this](size_t at) {
            const char* c = reinterpret_cast<const char*>(components_[at]);
            askFor(c);
            askFor(c + 64);
        },
        [this](size_t at) {
            if (const Component* c = components_[at]) askFor(c->object_);
        });
    for (size_t i = nextSetBit(bits, 0, count); i < count; i = nextSetBit(bits, i + 1, count)) {
        ahead.next();
        step(components_[i]);
    }
}

GameObject* Scene::copyTree(const GameObject& original, GameObject* parent, ReferenceMap& map,
                            std::vector<Component*>& copied) {
    GameObject* o = createObject(original.name_, parent);
    o->tag_ = original.tag_;
    o->activeSelf_ = original.activeSelf_;
    o->layer_ = original.layer_;
    // A fresh object starts out of date (worldStale_), its world matrix never computed
    // and no stamp of the parent's used: the fields straight.
    o->localPosition_ = original.localPosition_;
    o->localRotation_ = original.localRotation_;
    o->localScale_ = original.localScale_;
    map.add(&original, o);
    for (auto& comp : original.components_) {
        // Components already marked for removal are not copied, so the map has no entry for them.
        if (comp->removed_) continue;
        std::unique_ptr<Component> c = comp->clone();
        map.add(comp.get(), c.get());
        copied.push_back(c.get());
        o->attach(std::move(c));
    }
    for (GameObject* ch : original.children_)
        copyTree(*ch, o, map, copied);
    return o;
}

GameObject* Scene::instantiate(const GameObject& original, GameObject* parent) {
    ReferenceMap map;
    std::vector<Component*> copied;
    ++suppressActivation_;
    GameObject* root = copyTree(original, parent, map, copied);
    // Needs the finished map, because a component may refer to an object that was copied after it.
    for (Component* c : copied)
        c->remapReferences(map);
    // Only now may callbacks run: an awake during the copy could have seen references that still
    // pointed into the original.
    --suppressActivation_;
    root->markHierarchy(!parent || parent->activeInHierarchy_);
    if ((loaded_ || loading_) && root->activeInHierarchy_) root->sendEnable();
    return root;
}

void Scene::destroy(GameObject* object) {
    if (!object || object->destroyed_) return;
    // Marked before the children are visited; a second call on the same object returns at once.
    // The memory stays until the flush.
    object->destroyed_ = true;
    for (GameObject* ch : object->children_)
        destroy(ch);
    removalsPending_ = true;
}

void Scene::load() {
    if (loaded_) return;
    loading_ = true;
    // Routines started by an awake stamp their waits with this clock, so it has to be set first.
    routines_.setClock(time_.time, time_.frameCount);
    // Object by object: awake and onEnable of each of its components.
    for (size_t i = 0; i < objects_.size(); ++i) {
        // Indexed loops, because an awake may add objects or components. One that was activated as
        // it was added comes up again here, and its flags make the second visit do nothing.
        GameObject* o = objects_[i].get();
        if (!o->activeInHierarchy_) continue;
        for (size_t k = 0; k < o->components_.size(); ++k) {
            if (!o->activeInHierarchy_) break;
            Component* c = o->components_[k].get();
            if (!c->removed_) activateComponent(c);
        }
    }
    loading_ = false;
    loaded_ = true;
    runPendingStarts();
}

// In list order: a component enabled on an active object starts (what its start
// awakes is due right where it stood), one that started or left is dropped, the rest
// wait in their places.
void Scene::runPendingStarts() {
    if (pendingFirst_ == NO_PLACE) return;
    inStartPass_ = true;
    std::uint32_t before = NO_PLACE;
    for (std::uint32_t place = pendingFirst_; place != NO_PLACE;) {
        // Read before the start runs. What that start awakes is linked in ahead of `next`, so it
        // is not started in this pass but stands first in line there for the following one.
        const std::uint32_t next = pending_[place].next;
        if (!pending_[place].ready) {
            before = place;
            place = next;
            continue;
        }
        Component* c = pending_[place].component;
        if (c->started_ || c->removed_) {
            dropPendingStart(place, before);
        } else if (c->enabled_ && c->object_->activeInHierarchy()) {
            // Out of the queue and flagged as started before the call, so the queue is consistent
            // when start adds to it.
            dropPendingStart(place, before);
            c->started_ = true;
            insertAfter_ = before;
            c->start();
            // Now the last place the start added, or the old predecessor if it added none.
            before = insertAfter_;
        } else {
            before = place;
        }
        place = next;
    }
    inStartPass_ = false;
}

void Scene::step(float dt) {
    if (!loaded_) load();
    time_.deltaTime = dt;
    time_.time += dt;
    ++time_.frameCount;
    routines_.setClock(time_.time, time_.frameCount);

    // The order of a frame: systems, due starts, updates, routines, late updates, rendering,
    // end-of-frame routines, removals. The clock is set before all of them, so waits made anywhere
    // in the frame carry its number.
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->beforeUpdate(dt);
    runPendingStarts();

    runSteps(updateBits_, components_.size(), [](Component* c) {
        // A set bit says only that onEnable was sent. Start may still be due, and a component
        // marked as removed keeps its bit until the flush.
        if (c->started_ && c->enabled_ && !c->removed_ && c->object_->activeInHierarchy()) c->update();
    });
    routines_.resumeFramePhase(time_.time, time_.frameCount);
    runSteps(lateUpdateBits_, components_.size(), [](Component* c) {
        if (c->started_ && c->enabled_ && !c->removed_ && c->object_->activeInHierarchy()) c->lateUpdate();
    });
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->render();
    routines_.resumeEndOfFramePhase(time_.frameCount);
    if (removalsPending_) flushRemovals();
}

void Scene::applicationPause(bool paused) {
    const size_t count = components_.size();
    // Indexed with a fixed count: components a callback adds may move the list, and they are not
    // told of this pause.
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->awoken_ && c->enabled_ && !c->removed_ && c->object_->activeInHierarchy()) {
            c->onApplicationPause(paused);
        }
    }
}

void Scene::flushRemovals() {
    // Cleared first, so that a removal requested by a callback below sets it again.
    removalsPending_ = false;
    // Objects: the top-most destroyed object leaves the hierarchy with its subtree.
    for (auto& up : objects_) {
        GameObject* o = up.get();
        // If A and its child B are both destroyed, only A is handled here; B goes with it.
        if (!o->destroyed_ || (o->parent_ && o->parent_->destroyed_)) continue;
        if (o->activeInHierarchy_) {
            o->markHierarchy(false);
            o->sendDisable();
        }
        if (o->parent_) {
            o->transformChanged(); // a root now: the stamp it last used was the old parent's
            std::erase(o->parent_->children_, o);
            o->parent_ = nullptr;
        }
    }
    for (auto& up : objects_) {
        GameObject* o = up.get();
        for (auto& c : o->components_) {
            if (!o->destroyed_ && !c->removed_) continue;
            if (!c->removed_ || o->destroyed_) c->removed_ = true;
            deactivateComponent(c.get());
            // Must happen while the component exists: its routines may use it, and the head of
            // their list is inside it.
            routines_.stopAll(c.get());
            if (c->awoken_) {
                // Makes onDestroy run at most once; a component that never awoke gets none.
                c->awoken_ = false;
                c->onDestroy();
            }
        }
    }
    // These are plain pointers to components the objects own, so they and the start queue are
    // cleared before anything is freed below.
    std::erase_if(components_, [](Component* c) { return c->removed_; });
    rebuildSteppingBits();
    for (std::uint32_t place = pendingFirst_, before = NO_PLACE; place != NO_PLACE;) {
        const std::uint32_t next = pending_[place].next;
        if (pending_[place].component->removed_)
            dropPendingStart(place, before);
        else
            before = place;
        place = next;
    }
    for (auto& up : objects_) {
        if (!up->destroyed_) {
            std::erase_if(up->components_, [](const std::unique_ptr<Component>& c) { return c->removed_; });
        }
    }
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; });
}

GameObject* Scene::find(std::string_view name) const {
    for (auto& o : objects_) {
        // The first match in creation order. Inactive objects are found too; one marked as
        // destroyed is not, though it still exists until the flush.
        if (!o->destroyed_ && o->name_ == name) return o.get();
    }
    return nullptr;
}

void Scene::removeSystem(SceneSystem* system) { std::erase(systems_, system); }

} // namespace vl
