#pragma once

// A scene with a physics world and builders for the shapes the game uses.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/physics/Physics.h"

namespace vl::test {

// Every trigger report as "receiver<-other collider's object".
inline std::vector<std::string>* gReports = nullptr;

inline void report(const GameObject& receiver, const Collider& other) {
    if (gReports) gReports->push_back(receiver.name() + "<-" + other.gameObject()->name());
}

class Probe : public Behaviour<Probe> {
public:
    void onTriggerEnter(Collider& other) override { report(*gameObject(), other); }
};

struct Knight {
    GameObject* root;  // Rigidbody2D, 1 x 1 hit box, probe
    GameObject* arm;   // probe only, 0.5 ahead of the root
    GameObject* spear; // box 1 x 0.2 reaching from 1 to 1 + scale.x ahead of the root, tag "Spear"
    Rigidbody2D* body;
    BoxCollider2D* hitBox;
    BoxCollider2D* spearBox;
};

struct Arena {
    Scene scene;
    PhysicsWorld physics{scene};
    std::vector<std::string> reports;

    Arena() { gReports = &reports; }
    ~Arena() { gReports = nullptr; }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A piece: Rigidbody2D, box and probe on one object.
    GameObject* piece(const std::string& name, Vec2 at, Vec2 size = {1, 1}) {
        GameObject* o = scene.createObject(name);
        o->setLocalPosition({at.x, at.y, 0});
        o->addComponent<Rigidbody2D>();
        o->addComponent<BoxCollider2D>()->setSize(size);
        o->addComponent<Probe>();
        return o;
    }

    Knight knight(const std::string& name, Vec2 at, float degrees = 0) {
        Knight k{};
        k.root = scene.createObject(name);
        k.root->setLocalPosition({at.x, at.y, 0});
        k.root->setLocalRotation(Quat::fromDegrees(degrees));
        k.body = k.root->addComponent<Rigidbody2D>();
        k.hitBox = k.root->addComponent<BoxCollider2D>();
        k.root->addComponent<Probe>();
        k.arm = scene.createObject(name + ".arm", k.root);
        k.arm->setLocalPosition({0.5f, 0, 0});
        k.arm->addComponent<Probe>();
        k.spear = scene.createObject(name + ".spear", k.arm);
        k.spear->setTag("Spear");
        k.spear->setLocalPosition({0.5f, 0, 0});
        k.spearBox = k.spear->addComponent<BoxCollider2D>();
        k.spearBox->setSize({1, 0.2f});
        k.spearBox->setOffset({0.5f, 0});
        k.spear->addComponent<Probe>();
        return k;
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            scene.step(DT);
    }

    [[nodiscard]] long count(const std::string& entry) const {
        return std::count(reports.begin(), reports.end(), entry);
    }
    [[nodiscard]] long indexOf(const std::string& entry) const {
        auto it = std::find(reports.begin(), reports.end(), entry);
        return it == reports.end() ? -1 : it - reports.begin();
    }

    static constexpr float DT = 1.0f / 60;
};

} // namespace vl::test
