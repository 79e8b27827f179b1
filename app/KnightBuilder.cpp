// One knight as the scene holds it: the physics body and hit box on the root, the
// rotating body with spear, hand and glows, the head and its shadow, the trail, the
// name label and the death burst; and the piece. Only the tip of the spear kills.

#include "app/SceneParts.h"
#include "fighters/BoostPiece.h"
#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "steering/Brain.h"

namespace vl {

namespace {

// The parts are made before the knight that holds them.
struct KnightParts {
    GameObject *body = nullptr, *spear = nullptr, *spearGlow = nullptr, *hand = nullptr, *handGlow = nullptr;
    GameObject* dieEffect = nullptr;
    Skeleton *headAnim = nullptr, *shadowAnim = nullptr;
    Trail* boostTrail = nullptr;
    TextLabel* playerName = nullptr;
};

Sprite* sprite(GameObject* o, Shape shape, Vec2 size, const char* layer, int order = 0,
               Vec2 offset = {0, 0}) {
    auto* sp = o->addComponent<Sprite>();
    sp->shape = shape;
    sp->size = size;
    sp->offset = offset;
    sp->setSortingLayer(layer);
    sp->sortingOrder = order;
    return sp;
}

// The rotating body: the spear with its tip's hit box and glow, the hand and its
// glow, and for the player the steering arrow.
void addBody(Scene& s, GameObject* root, bool isPlayer, const SceneConfig& cfg, KnightParts* k) {
    GameObject* body = s.createObject("body", root);
    GameObject* spear = s.createObject("Spear", body);
    spear->setTag("Spear");
    spear->localPosition = {-0.25f, -0.55f, 0};
    sprite(spear, Shape::Lance, {2.0f, 0.72f}, "Knights", 0, {-1.0f, 0});
    auto* tip = spear->addComponent<BoxCollider2D>();
    tip->size = {0.55f, 0.32f};
    tip->offset = {-1.7f, 0};
    spear->localScale = {cfg.initialSpearSize, 1, 1};

    GameObject* spearGlow = s.createObject("SpearGlow", spear);
    sprite(spearGlow, Shape::Glow, {2.3f, 0.9f}, "Knights", -1, {-0.95f, 0});
    spearGlow->setActive(false);

    GameObject* hand = s.createObject("Hand", body);
    hand->localPosition = {-0.25f, -0.55f, 0};
    sprite(hand, Shape::Hand, {0.42f, 0.42f}, "Knights", 2);
    GameObject* handGlow = s.createObject("HandGlow", hand);
    sprite(handGlow, Shape::Glow, {1.0f, 1.0f}, "Knights", 1);
    handGlow->setActive(false);

    if (isPlayer) {
        GameObject* arrow = s.createObject("Arrow", body);
        arrow->localPosition = {-1.88f, 0, 0};
        sprite(arrow, Shape::Arrow, {0.7f, 0.6f}, "Effects");
        arrow->setActive(false);
    }
    k->body = body;
    k->spear = spear;
    k->spearGlow = spearGlow;
    k->hand = hand;
    k->handGlow = handGlow;
}

// The head with its crown slot, and the shadow under it.
void addHead(Scene& s, GameObject* root, KnightParts* k) {
    GameObject* head = s.createObject("Head", root);
    auto* headAnim = head->addComponent<Skeleton>();
    headAnim->radius = 0.6f;
    headAnim->slots = {{"guy", Color::white()}, {"crown", Color{1, 0.84f, 0.2f, 0}}};
    headAnim->setSortingLayer("Knights");
    headAnim->sortingOrder = 1;

    GameObject* shadow = s.createObject("Shadow", root);
    shadow->localPosition = {0.12f, -0.22f, 0};
    auto* shadowAnim = shadow->addComponent<Skeleton>();
    shadowAnim->isShadow = true;
    shadowAnim->radius = 0.66f;
    shadowAnim->setSortingLayer("Default");
    shadowAnim->sortingOrder = 0;
    k->headAnim = headAnim;
    k->shadowAnim = shadowAnim;
}

// The boost trail, the name label above the head and the ring of the death burst.
void addTrailNameAndBurst(Scene& s, GameObject* root, KnightParts* k) {
    auto* trail = s.createObject("Trail", root)->addComponent<Trail>();
    trail->width = 0.55f;

    GameObject* nameObj = s.createObject("Name", root);
    nameObj->localPosition = {0, 1.25f, 0};
    auto* label = nameObj->addComponent<TextLabel>();
    label->height = 0.62f;

    GameObject* dieEffect = s.createObject("dieEffect", root);
    sprite(dieEffect, Shape::Ring, {3.2f, 3.2f}, "Effects");
    dieEffect->setActive(false);
    k->boostTrail = trail;
    k->playerName = label;
    k->dieEffect = dieEffect;
}

} // namespace

GameObject* buildKnight(Scene& s, const char* name, bool isPlayer, const SceneConfig& cfg) {
    GameObject* root = s.createObject(name);
    root->setTag("Knight");
    root->setActive(false);
    auto* rb = root->addComponent<Rigidbody2D>();
    rb->linearDamping = 0;
    auto* hit = root->addComponent<BoxCollider2D>();
    hit->size = {0.9f, 0.9f};

    KnightParts parts;
    addBody(s, root, isPlayer, cfg, &parts);
    addHead(s, root, &parts);
    addTrailNameAndBurst(s, root, &parts);

    auto* k = root->addComponent<Knight>();
    k->playerName = parts.playerName;
    k->dieEffect = parts.dieEffect;
    k->hand = parts.hand;
    k->handGlow = parts.handGlow;
    k->spearGlow = parts.spearGlow;
    k->headAnim = parts.headAnim;
    k->shadowAnim = parts.shadowAnim;
    k->body = parts.body;
    k->spear = parts.spear;
    k->boostTrail = parts.boostTrail;
    k->nameColor = Color::white();
    root->addComponent<CollisionManager>();
    if (!isPlayer) {
        auto* brain = root->addComponent<Brain>();
        brain->movementDecisionRate = cfg.movementDecisionRate;
        brain->difficulty = cfg.difficulty;
    }
    return root;
}

GameObject* buildPiece(Scene& s, const SceneConfig& cfg) {
    GameObject* p = s.createObject("BoostPiece");
    p->setTag("BoostPiece");
    p->setActive(false);
    sprite(p, Shape::Dot, {0.5f, 0.5f}, "Pieces");
    auto* col = p->addComponent<BoxCollider2D>();
    col->size = {0.6f, 0.6f};
    auto* rb = p->addComponent<Rigidbody2D>();
    rb->linearDamping = cfg.pieceDamping;
    p->addComponent<BoostPiece>();
    return p;
}

} // namespace vl
