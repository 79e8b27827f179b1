/*
 * Pins down the order in which a scene runs its components' steps, and how it copies and searches
 * object trees. Recorders append their id and step name to one global log. Each scenario builds
 * objects, loads and steps a scene, and the table test compares the entire log with an expected
 * list. The log outlives the scenes, so it is cleared before each scenario, and often again after
 * the set-up to leave only the steps in question.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"

using namespace vl;

namespace {

// Shared by all the components here and compared as a whole, so one leftover entry fails the next
// comparison.
std::vector<std::string> gLog;

class Recorder : public Behaviour<Recorder> {
public:
    // The empty default lets a Recorder, and Leaf which is built on it, be made without arguments.
    explicit Recorder(std::string id = "") : id(std::move(id)) {}
    std::string id;
    void awake() override { gLog.push_back(id + ".awake"); }
    void onEnable() override { gLog.push_back(id + ".enable"); }
    void start() override { gLog.push_back(id + ".start"); }
    void update() override { gLog.push_back(id + ".update"); }
    void lateUpdate() override { gLog.push_back(id + ".late"); }
    void onDisable() override { gLog.push_back(id + ".disable"); }
    void onDestroy() override { gLog.push_back(id + ".destroy"); }
    void onApplicationPause(bool p) override { gLog.push_back(id + (p ? ".pause" : ".resume")); }
};

// Neither class adds anything, so nothing but the class itself tells the two apart.
class Plain final : public Behaviour<Plain> {};
class Other final : public Behaviour<Other> {};
// A class made on another class than Component.
class Leaf final : public Behaviour<Leaf, Recorder> {};

// Switches another object on from inside its own step and records what it saw.
class Activator : public Behaviour<Activator> {
public:
    // Must be set before the start step runs, because start uses it without a check.
    GameObject* target = nullptr;
    void start() override {
        gLog.push_back("act.before");
        // The target's awake and enable run inside this call, so their entries land between the
        // two markers.
        target->setActive(true);
        gLog.push_back("act.after");
    }
    // Offers the pointer to the map when a tree is copied. A target inside the copied tree is then
    // replaced by its copy, and one outside is kept; without this, a copy would go on switching
    // the template's own part.
    void remapReferences(const ReferenceMap& m) override { m(target); }
};

// From inside its step, switches two objects on: one made before it, one after.
class Toggler : public Behaviour<Toggler> {
public:
    GameObject* earlier = nullptr;
    GameObject* later = nullptr;
    // Keeps the first frames quiet, so both targets have started before the frame that is measured
    // and no start entries mix into it.
    bool armed = false;
    void update() override {
        if (!armed) return;
        gLog.push_back("tog.update");
        earlier->setActive(true);
        later->setActive(true);
    }
    // Both pointers need offering, since each may point into the copied tree or out of it.
    void remapReferences(const ReferenceMap& m) override {
        m(earlier);
        m(later);
    }
};

// One scenario: run gets a fresh scene and leaves its result in the log, which must equal expected
// entry for entry.
struct Case {
    const char* name;
    void (*run)(Scene&);
    std::vector<std::string> expected;
};

// Two components on one object and one on the next show that enable follows awake component by
// component, while starts wait until everything is awake.
void runLoad(Scene& s) {
    auto* a = s.createObject("A");
    a->addComponent<Recorder>("a1");
    a->addComponent<Recorder>("a2");
    s.createObject("B")->addComponent<Recorder>("b1");
    s.load();
}

void runActivateInsideCall(Scene& s) {
    auto* target = s.createObject("T");
    target->addComponent<Recorder>("t");
    // Off before the load, so the load passes it by and its first awake comes from inside the
    // activator's start.
    target->setActive(false);
    s.createObject("Act")->addComponent<Activator>()->target = target;
    s.load();
    s.step(1.0f / 60);
}

void runDeactivateChildrenFirst(Scene& s) {
    auto* root = s.createObject("R");
    root->addComponent<Recorder>("r");
    auto* child = s.createObject("C", root);
    child->addComponent<Recorder>("c");
    s.load();
    gLog.clear();
    root->setActive(false);
    // Marks where the call returned: both disable entries must already stand before it.
    gLog.push_back("call.returned");
    // The child was never switched off itself, only through its parent, so it comes back with the
    // root. Neither is awoken or started a second time.
    root->setActive(true);
}

void runStartBeforeUpdate(Scene& s) {
    s.createObject("A")->addComponent<Recorder>("a");
    s.load();
    gLog.clear();
    s.step(1.0f / 60);
    auto* late = s.createObject("L");
    late->addComponent<Recorder>("l"); // awake and enable at once, start next frame
    // l was made after a, yet l.start comes before a.update: waiting starts run ahead of the
    // frame's updates.
    s.step(1.0f / 60);
}

void runDisabledComponent(Scene& s) {
    auto* a = s.createObject("A");
    auto* r = a->addComponent<Recorder>("a");
    r->setEnabled(false);
    s.load();
    // This frame must add nothing, so a.awake from the load is followed directly by the a.enable
    // of the next line. The start held back until then runs in the last step.
    s.step(1.0f / 60);
    r->setEnabled(true);
    s.step(1.0f / 60);
}

void runPauseAndDestroy(Scene& s) {
    auto* a = s.createObject("A");
    a->addComponent<Recorder>("a");
    auto* off = s.createObject("Off");
    off->addComponent<Recorder>("off");
    // An object switched off must get neither the pause nor the resume.
    off->setActive(false);
    s.load();
    gLog.clear();
    s.applicationPause(true);
    s.applicationPause(false);
    // Destruction is put off to the end of the step: a still gets its update and late update, then
    // disable and destroy.
    s.destroy(a);
    s.step(1.0f / 60);
}

// Creation order is Before, Tog, After, and updates follow it. When Tog switches both on, the turn
// of Before has passed, so it gets only a late update in that frame, while After still gets both.
void runSwitchedOnInsideTheFrame(Scene& s) {
    auto* before = s.createObject("Before");
    before->addComponent<Recorder>("before");
    auto* tog = s.createObject("Tog")->addComponent<Toggler>();
    auto* after = s.createObject("After");
    after->addComponent<Recorder>("after");
    tog->earlier = before;
    tog->later = after;
    s.load();
    s.step(1.0f / 60);
    before->setActive(false);
    after->setActive(false);
    tog->armed = true;
    gLog.clear();
    s.step(1.0f / 60);
}

void runStartsAwokenByAStart(Scene& s) {
    // Loaded while empty, so objects made from here on are awoken as soon as a component is added
    // to an active one.
    s.load();
    auto* a = s.createObject("A");
    a->addComponent<Recorder>("a");
    a->setActive(false); // awoken, waits to start
    auto* starter = s.createObject("Starter")->addComponent<Activator>();
    auto* c = s.createObject("C");
    c->addComponent<Recorder>("c");
    c->setActive(false);
    auto* x = s.createObject("X");
    // Switched off before its recorder is added, unlike a and c, so x is not awoken until the
    // starter does it.
    x->setActive(false);
    x->addComponent<Recorder>("x");
    // Setting the target this late is fine because the starter's own start waits for the next
    // step.
    starter->target = x;
    s.step(1.0f / 60); // the starter's start awakes x
    a->setActive(true);
    c->setActive(true);
    // Drops the awake and enable entries so far. What follows starts as a, x, c: x was made last
    // but takes the starter's place, between a and c. Updates go back to creation order: a, c, x.
    gLog.clear();
    s.step(1.0f / 60);
}

} // namespace

TEST(Lifecycle, StepOrderTable) {
    const std::vector<Case> cases = {
        {"scene load: awake and enable object by object, then starts",
         runLoad,
         {"a1.awake", "a1.enable", "a2.awake", "a2.enable", "b1.awake", "b1.enable", "a1.start", "a2.start",
          "b1.start"}},
        {"activation inside a call runs awake and enable before the caller's next line",
         runActivateInsideCall,
         {"act.before", "t.awake", "t.enable", "act.after", "t.start", "t.update", "t.late"}},
        {"switching off disables children first, on enables parent first",
         runDeactivateChildrenFirst,
         {"c.disable", "r.disable", "call.returned", "r.enable", "c.enable"}},
        {"start runs before the first update, also for objects made mid-match",
         runStartBeforeUpdate,
         {"a.update", "a.late", "l.awake", "l.enable", "l.start", "a.update", "l.update", "a.late",
          "l.late"}},
        {"a disabled component is awoken but neither enabled, started nor updated",
         runDisabledComponent,
         {"a.awake", "a.enable", "a.start", "a.update", "a.late"}},
        {"switched on by an earlier step of the frame: stepped in it when it comes later in creation order",
         runSwitchedOnInsideTheFrame,
         {"tog.update", "before.enable", "after.enable", "after.update", "before.late", "after.late"}},
        {"a component awoken by another's start starts after those due before that one, before those after",
         runStartsAwokenByAStart,
         {"a.start", "x.start", "c.start", "a.update", "c.update", "x.update", "a.late", "c.late", "x.late"}},
        {"pause reaches active components; destroy runs disable then destroy",
         runPauseAndDestroy,
         {"a.pause", "a.resume", "a.update", "a.late", "a.disable", "a.destroy"}},
    };
    for (const auto& c : cases) {
        gLog.clear();
        {
            Scene s;
            c.run(s);
            // Compared while the scene still lives, so nothing logged by its teardown can count.
            EXPECT_EQ(gLog, c.expected) << c.name;
        }
    }
    gLog.clear();
}

// Switched off before the load, the component is awoken by it but leaves no enable or disable
// entry, as it was never enabled.
TEST(Lifecycle, DisabledComponentAwakesOnlyOnce) {
    gLog.clear();
    Scene s;
    auto* a = s.createObject("A");
    auto* r = a->addComponent<Recorder>("a");
    r->setEnabled(false);
    s.load();
    EXPECT_EQ(gLog, (std::vector<std::string>{"a.awake"}));
    gLog.clear();
}

TEST(Lifecycle, InstantiateCopiesTreeAndRemapsReferences) {
    gLog.clear();
    Scene s;
    auto* tmpl = s.createObject("Tmpl");
    tmpl->setTag("Knight");
    auto* part = s.createObject("Part", tmpl);
    part->setLocalPosition({2, 0, 0});
    auto* outside = s.createObject("Outside");
    auto* act = tmpl->addComponent<Activator>();
    act->target = part;
    auto* act2 = tmpl->addComponent<Activator>();
    act2->target = outside;
    // The copy takes over this state, which is why the search for its activators below has to ask
    // for inactive objects too.
    tmpl->setActive(false);
    s.load();

    // Copies the whole tree, then remaps references: the first activator pointed at the template's
    // child and must now point at the copy's child, while the second keeps its target outside.
    GameObject* copy = s.instantiate(*tmpl);
    EXPECT_NE(copy, tmpl);
    EXPECT_EQ(copy->name(), "Tmpl");
    EXPECT_EQ(copy->tag(), "Knight");
    EXPECT_FALSE(copy->activeSelf());
    // Stops the test here on failure, since the lines below use child 0.
    ASSERT_EQ(copy->childCount(), 1u);
    auto acts = std::vector<Activator*>{};
    copy->getComponentsInChildren(acts, true);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0]->target, copy->child(0)) << "reference into the template points into the copy";
    EXPECT_EQ(acts[1]->target, outside) << "reference outside the template is kept";
    EXPECT_FLOAT_EQ(copy->child(0)->position().x, 2.0f);
    gLog.clear();
}

TEST(Lifecycle, FindsComponentsUpAndDownTheTree) {
    gLog.clear();
    Scene s;
    auto* root = s.createObject("Root");
    auto* rec = root->addComponent<Recorder>("root");
    auto* mid = s.createObject("Mid", root);
    auto* leaf = s.createObject("Leaf", mid);
    auto* leafRec = leaf->addComponent<Recorder>("leaf");
    // The search upwards begins with the object itself, so the leaf finds its own recorder, while
    // Mid has none and gets the root's.
    EXPECT_EQ(leaf->getComponentInParent<Recorder>(), leafRec);
    EXPECT_EQ(mid->getComponentInParent<Recorder>(), rec);
    EXPECT_EQ(root->findChild("Leaf"), leaf);
    leaf->setActive(false);
    std::vector<Recorder*> found;
    root->getComponentsInChildren(found);
    EXPECT_EQ(found.size(), 1u) << "inactive descendants are skipped unless asked for";
    // Emptied so that the next count covers the second search alone: root and leaf make 2.
    found.clear();
    root->getComponentsInChildren(found, true);
    EXPECT_EQ(found.size(), 2u);
    root->removeComponent(rec);
    // The leaf still has a Recorder, but getComponent looks at this object's own components.
    EXPECT_EQ(root->getComponent<Recorder>(), nullptr);
    gLog.clear();
}

// A final class is known by its class alone: asFinal answers what dynamic_cast does,
// for the class itself, a copy of it, other classes and one made on another class.
TEST(Lifecycle, AFinalClassIsKnownByItsClass) {
    // These stand alone, without a scene or an object, as the lookup needs only their class.
    Plain plain;
    Other other;
    Leaf leaf;
    Recorder recorder;
    // Held as the base class, so the copy's real class has to be found at run time.
    const std::unique_ptr<Component> copy = plain.clone();
    struct Row {
        Component* c;
        bool plain, leaf;
    };
    // The last two rows are the edge cases: a Recorder is the base of Leaf but not a Leaf, and
    // null gives null.
    const Row rows[] = {{&plain, true, false}, {copy.get(), true, false}, {&other, false, false},
                        {&leaf, false, true},  {&recorder, false, false}, {nullptr, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(asFinal<Plain>(r.c) != nullptr, r.plain);
        EXPECT_EQ(asFinal<Plain>(r.c) != nullptr, dynamic_cast<Plain*>(r.c) != nullptr);
        EXPECT_EQ(asFinal<Leaf>(r.c) != nullptr, r.leaf);
        EXPECT_EQ(asFinal<Leaf>(r.c), dynamic_cast<Leaf*>(r.c));
    }
    EXPECT_EQ(asFinal<Other>(&other), &other);
}
