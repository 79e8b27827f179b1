#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"

namespace vl {

// A backend that takes part in every frame: physics before the per-frame steps,
// rendering after the late steps.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void beforeUpdate(float /*dt*/) {}
    virtual void render() {}
};

// Owns every scene object and runs the frame.
//
// Lifecycle contract:
//  - awake runs once, when the object is first active in the hierarchy;
//    onEnable each time an enabled component's object becomes active (inside the
//    call that activates it), onDisable on the way back.
//  - load(): object by object in creation order, each component's awake then
//    onEnable; only then the start steps.
//  - start runs once, before the component's first update.
//  - Switching an object off stops every routine its components run.
//  - One frame: systems' beforeUpdate (physics and its contacts); pending starts;
//    update in creation order; routines whose wait has ended; lateUpdate;
//    systems' render; routines waiting for the end of the frame; removals.
class Scene {
public:
    explicit Scene(std::uint64_t seed = 1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    GameObject* createObject(std::string_view name, GameObject* parent = nullptr);
    // Copies a template object and its descendants into a fresh tree at the root
    // (or under parent); references inside the tree point into the copy.
    GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Removes an object with its descendants at the end of the frame.
    void destroy(GameObject* object);

    void load();
    [[nodiscard]] bool loaded() const { return loaded_; }
    void step(float dt);
    void applicationPause(bool paused);

    [[nodiscard]] GameObject* find(std::string_view name) const;
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] const Time& time() const { return time_; }
    [[nodiscard]] Random& random() { return random_; }
    [[nodiscard]] RoutineScheduler& routines() { return routines_; }

    // The stamps (GameObject::changeStamp) of the last rename of any of its objects, and
    // of the last move of a watched one (GameObject::watchMoves).
    [[nodiscard]] std::uint64_t lastRename() const { return lastRename_; }
    [[nodiscard]] std::uint64_t lastWatchedMove() const { return lastWatchedMove_; }

    void addSystem(SceneSystem* system) { systems_.push_back(system); }
    void removeSystem(SceneSystem* system);

private:
    friend class GameObject;
    friend class Component;
    void registerComponent(Component* c);
    void activateComponent(Component* c); // awake if needed, then onEnable
    void deactivateComponent(Component* c);
    void runPendingStarts();
    void flushRemovals();
    // The components whose per-frame step may run: one bit per place in components_,
    // set while the component is enabled on an active object. The frame looks only at
    // those, so that switched-off pool copies cost it nothing.
    void markStepping(Component* c, bool on);
    void rebuildSteppingBits();
    template <typename Step> void runSteps(const std::vector<std::uint64_t>& bits, size_t count, Step step);
    GameObject* copyTree(const GameObject& original, GameObject* parent, ReferenceMap& map,
                         std::vector<Component*>& copied);

    Time time_;
    Random random_;
    RoutineScheduler routines_;
    std::vector<std::unique_ptr<GameObject>> objects_; // creation order
    std::vector<Component*> components_;               // creation order
    std::vector<std::uint64_t> updateBits_, lateUpdateBits_;
    // Components awoken and not yet started, in the order their starts are due: a
    // list through reusable places. Each place notes whether its component is enabled
    // on an active object, so that the many that wait (parts of switched-off objects)
    // are passed over without a look at the component.
    static constexpr std::uint32_t NO_PLACE = 0xFFFFFFFFu;
    struct PendingStart {
        Component* component;
        std::uint32_t next;
        bool ready;
    };
    void addPendingStart(Component* c);
    void dropPendingStart(std::uint32_t place, std::uint32_t before);
    void markPendingReady(Component* c, bool ready);
    std::vector<PendingStart> pending_;
    std::uint32_t pendingFirst_ = NO_PLACE, pendingLast_ = NO_PLACE, pendingFree_ = NO_PLACE;
    // While the starts run, what they awake is due right where the one starting stood.
    bool inStartPass_ = false;
    std::uint32_t insertAfter_ = NO_PLACE;
    std::vector<SceneSystem*> systems_;
    bool loaded_ = false;
    bool loading_ = false;
    bool removalsPending_ = false;
    bool tearingDown_ = false;
    int suppressActivation_ = 0;
    std::uint64_t lastRename_ = 0;
    std::uint64_t lastWatchedMove_ = 0;
};

} // namespace vl
