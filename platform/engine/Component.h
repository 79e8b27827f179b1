#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "platform/engine/Routine.h"

namespace vl {

class GameObject;
class Scene;
class Collider;
class Random;
struct Time;

// Maps pointers into a template tree onto the matching pointers of its copy.
// Pointers to anything outside the copied tree are left as they are.
class ReferenceMap {
public:
    void add(const void* original, void* copy) { map_[original] = copy; }
    template <typename T> void operator()(T*& p) const {
        if (!p) return;
        if constexpr (std::is_base_of_v<Component, T>) {
            auto it = map_.find(static_cast<const Component*>(p));
            if (it != map_.end()) p = static_cast<T*>(static_cast<Component*>(it->second));
        } else {
            auto it = map_.find(static_cast<const void*>(p));
            if (it != map_.end()) p = static_cast<T*>(it->second);
        }
    }

private:
    std::unordered_map<const void*, void*> map_;
};

// Base of every behaviour attached to a scene object. The engine calls the steps
// in the order written down in Scene.h.
class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    // Copies keep the enabled flag and the fields; they are not attached yet.
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onTriggerEnter(Collider& /*other*/) {}

    // Copying a template: a fresh copy of this component, then a pass that points
    // its references into the copied tree.
    [[nodiscard]] virtual std::unique_ptr<Component> clone() const = 0;
    virtual void remapReferences(const ReferenceMap& /*map*/) {}

    // The per-frame steps this class has (FrameHook bits): the scene lists only those
    // for its frame. Behaviour answers from the class itself; anything else says all.
    enum FrameHook : unsigned { UPDATE_HOOK = 1, LATE_UPDATE_HOOK = 2 };
    [[nodiscard]] virtual unsigned frameHooks() const { return UPDATE_HOOK | LATE_UPDATE_HOOK; }
    // The component's class, the same for every component of it and different for
    // every other class made through Behaviour (null otherwise): see asFinal.
    [[nodiscard]] virtual const void* classKey() const { return nullptr; }

    [[nodiscard]] GameObject* gameObject() const { return object_; }
    [[nodiscard]] Scene* scene() const;
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    [[nodiscard]] bool isActiveAndEnabled() const;

    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();
    [[nodiscard]] bool isRoutineRunning(RoutineHandle handle) const;

    // Shorthands for the scene clock and random source.
    [[nodiscard]] float deltaTime() const;
    [[nodiscard]] Random& random() const;

private:
    friend class GameObject;
    friend class Scene;
    friend class RoutineScheduler;
    GameObject* object_ = nullptr;
    std::uint32_t sceneIndex_ = 0;             // place in the scene's component list
    std::uint32_t firstRoutine_ = 0xFFFFFFFFu; // the scheduler's slot of its first routine
    std::uint32_t pendingStart_ = 0xFFFFFFFFu; // its place in the scene's list of starts to come
    std::uint8_t hooks_ = 0;                   // frameHooks(), read once when added
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableSent_ = false; // onEnable ran and onDisable has not yet
    bool removed_ = false;
};

// Gives a component its copy step: `class Knight : public Behaviour<Knight> {...}`.
template <typename Derived, typename Base = Component> class Behaviour : public Base {
public:
    using Base::Base;
    [[nodiscard]] std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    // A step the class (or a base below Component) declares itself.
    [[nodiscard]] unsigned frameHooks() const override {
        constexpr bool update = !std::is_same_v<decltype(&Derived::update), void (Component::*)()>;
        constexpr bool late = !std::is_same_v<decltype(&Derived::lateUpdate), void (Component::*)()>;
        return (update ? Component::UPDATE_HOOK : 0u) | (late ? Component::LATE_UPDATE_HOOK : 0u);
    }
    static const void* key() {
        static const char k = 0;
        return &k;
    }
    [[nodiscard]] const void* classKey() const override { return key(); }
};

// c as a T when it is one. T is final, so one compare of its class answers where a
// dynamic_cast walks the bases: a UI layout asks it of every component every frame.
template <typename T> T* asFinal(Component* c) {
    static_assert(std::is_final_v<T>, "only a final class is answered by its class alone");
    return c && c->classKey() == T::key() ? static_cast<T*>(c) : nullptr;
}

} // namespace vl
