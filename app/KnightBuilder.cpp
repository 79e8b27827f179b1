// One knight as the scene holds it: the physics body and hit box on the root, the
// rotating body with spear, hand and glows, the head and its shadow, the trail, the
// name label and the death burst; and the piece. Only the tip of the spear kills.

#include <algorithm>
#include <cmath>
#include <string>

#include "app/NickNames.h"
#include "app/SceneParts.h"
#include "base/PieceFence.h"
#include "fighters/BoostPiece.h"
#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "steering/Brain.h"

namespace vl {

namespace {

// Where the player's steering arrow rests along the heading: the controller's
// initialArrowPos, from which it moves out as the finger travels.
constexpr float ARROW_REST = 1.88f;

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
    const KnightShape& shape = cfg.knight;
    const Vec3 grip{shape.grip.x, shape.grip.y, 0};
    GameObject* body = s.createObject("body", root);
    GameObject* spear = s.createObject("Spear", body);
    spear->setTag("Spear");
    spear->setLayer(PhysicsLayers::Spear);
    spear->setLocalPosition(grip);
    sprite(spear, Shape::Lance, shape.lance, "Knights", 0, {shape.lanceOffset, 0});
    auto* tip = spear->addComponent<BoxCollider2D>();
    tip->setSize(shape.spearTipBox);
    tip->setOffset({shape.spearTipOffset, 0});
    spear->setLocalScale({cfg.initialSpearSize, 1, 1});

    GameObject* spearGlow = s.createObject("SpearGlow", spear);
    sprite(spearGlow, Shape::Glow, shape.lanceGlow, "Knights", -1, {shape.lanceGlowOffset, 0});
    spearGlow->setActive(false);

    GameObject* hand = s.createObject("Hand", body);
    hand->setLocalPosition(grip);
    sprite(hand, Shape::Hand, {shape.hand, shape.hand}, "Knights", 2);
    GameObject* handGlow = s.createObject("HandGlow", hand);
    sprite(handGlow, Shape::Glow, {shape.handGlow, shape.handGlow}, "Knights", 1);
    handGlow->setActive(false);

    if (isPlayer) {
        GameObject* arrow = s.createObject("Arrow", body);
        arrow->setLocalPosition({-ARROW_REST, 0, 0});
        sprite(arrow, Shape::Arrow, shape.arrow, "Effects");
        arrow->setActive(false);
    }
    k->body = body;
    k->spear = spear;
    k->spearGlow = spearGlow;
    k->hand = hand;
    k->handGlow = handGlow;
}

// The head with its crown slot, and the shadow under it.
void addHead(Scene& s, GameObject* root, const KnightShape& shape, KnightParts* k) {
    GameObject* head = s.createObject("Head", root);
    auto* headAnim = head->addComponent<Skeleton>();
    headAnim->radius = shape.headRadius;
    headAnim->slots = {{"guy", Color::white()}, {"crown", shape.crownColor}};
    headAnim->setSortingLayer("Knights");
    headAnim->sortingOrder = 1;

    GameObject* shadow = s.createObject("Shadow", root);
    shadow->setLocalPosition({shape.shadowOffset.x, shape.shadowOffset.y, 0});
    auto* shadowAnim = shadow->addComponent<Skeleton>();
    shadowAnim->isShadow = true;
    shadowAnim->radius = shape.shadowRadius;
    shadowAnim->setSortingLayer("Default");
    shadowAnim->sortingOrder = 0;
    k->headAnim = headAnim;
    k->shadowAnim = shadowAnim;
}

// The boost trail, the name label above the head and the ring of the death burst.
void addTrailNameAndBurst(Scene& s, GameObject* root, const KnightShape& shape, KnightParts* k) {
    auto* trail = s.createObject("Trail", root)->addComponent<Trail>();
    trail->width = shape.trailWidth;

    GameObject* nameObj = s.createObject("Name", root);
    nameObj->setLocalPosition({0, shape.nameOffset, 0});
    auto* label = nameObj->addComponent<TextLabel>();
    label->height = shape.nameHeight;

    GameObject* dieEffect = s.createObject("dieEffect", root);
    sprite(dieEffect, Shape::Ring, {shape.burstSize, shape.burstSize}, "Effects");
    dieEffect->setActive(false);
    k->boostTrail = trail;
    k->playerName = label;
    k->dieEffect = dieEffect;
}

// Under the player's head, so it hides with the head when the knight dies.
void addPlayerMarker(Scene& s, GameObject* head, const SceneConfig& cfg) {
    const KnightShape& shape = cfg.knight;
    GameObject* halo = s.createObject("PlayerHalo", head);
    sprite(halo, Shape::Glow, {shape.headRadius * 5.2f, shape.headRadius * 5.2f}, "Default", -1)->color =
        cfg.style.playerHighlight.withAlpha(0.45f);
    GameObject* ring = s.createObject("PlayerRing", head);
    sprite(ring, Shape::Ring, {shape.headRadius * 2.7f, shape.headRadius * 2.7f}, "Knights", 0)->color =
        cfg.style.playerHighlight;
}

// The camera widens a name label up to threefold as the spear grows (NameLabels).
constexpr float WIDEST_NAME_GROWTH = 3;

// How far from its root a knight may draw anything (its trail aside), for its cull group:
// measured on the knight as built, dressed for the while at its widest (the largest spear,
// the longest name at its tallest, as far from the head as it then stands).
float knightReach(GameObject& root, const KnightParts& parts, const SceneConfig& cfg) {
    const KnightShape& shape = cfg.knight;
    GameObject* spear = parts.spear;
    TextLabel* label = parts.playerName;
    GameObject* name = label->gameObject();
    const Vec3 spearScale = spear->localScale();
    const Vec3 namePlace = name->localPosition();
    const float nameHeight = label->height;
    std::string text = std::move(label->text);

    spear->setLocalScale({std::max(cfg.maxSpearSize, cfg.initialSpearSize), 1, 1});
    label->height = WIDEST_NAME_GROWTH * shape.nameHeight;
    name->setLocalPosition({0, std::fabs(shape.nameOffset) + (label->height - shape.nameHeight) * 0.5f, 0});
    label->text.assign(std::max<size_t>(MAX_NICK_NAME_BYTES, cfg.screens.nameLimit), 'W');
    const float reach = reachOfDrawables(root);

    spear->setLocalScale(spearScale);
    name->setLocalPosition(namePlace);
    label->height = nameHeight;
    label->text = std::move(text);
    return reach;
}

} // namespace

GameObject* buildKnight(Scene& s, const char* name, bool isPlayer, const SceneConfig& cfg) {
    GameObject* root = s.createObject(name);
    root->setTag("Knight");
    root->setLayer(PhysicsLayers::Knight);
    root->setActive(false);
    auto* group = root->addComponent<CullGroup>();
    auto* rb = root->addComponent<Rigidbody2D>();
    rb->setLinearDamping(0);
    auto* hit = root->addComponent<BoxCollider2D>();
    hit->setSize(cfg.knight.hitBox);

    KnightParts parts;
    addBody(s, root, isPlayer, cfg, &parts);
    addHead(s, root, cfg.knight, &parts);
    addTrailNameAndBurst(s, root, cfg.knight, &parts);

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
    // Only the player's knight wears the scoreboard's yellow on its name, and a halo with a
    // bright ring under its head: found at a glance in a crowd, whatever colour it chose.
    k->nameColor = isPlayer ? cfg.style.playerHighlight : Color::white();
    if (isPlayer) addPlayerMarker(s, parts.headAnim->gameObject(), cfg);
    group->radius = knightReach(*root, parts, cfg);
    root->addComponent<CollisionManager>();
    if (!isPlayer) {
        auto* brain = root->addComponent<Brain>();
        brain->movementDecisionRate = cfg.movementDecisionRate;
        brain->difficulty = cfg.difficulty;
    }
    return root;
}

GameObject* buildPiece(Scene& s, const PieceKind& kind, const SceneConfig& cfg) {
    GameObject* p = s.createObject(kind.poolName);
    p->setTag(kind.tag);
    p->setLayer(PhysicsLayers::Piece);
    p->setActive(false);
    if (kind.build) kind.build(*p, cfg.piece);
    if (kind.fenced) {
        auto* fence = p->addComponent<PieceFence>();
        fence->reach = cfg.arena.inset(Arena::EDGE_ZONE);
        fence->margin = cfg.wallMargin;
    }
    return p;
}

void buildBoostPiece(GameObject& p, const PieceShape& shape) {
    sprite(&p, Shape::Dot, {shape.size, shape.size}, "Pieces");
    auto* col = p.addComponent<BoxCollider2D>();
    col->setSize({shape.hitBox, shape.hitBox});
    auto* rb = p.addComponent<Rigidbody2D>();
    rb->setLinearDamping(shape.damping);
    p.addComponent<BoostPiece>();
}

} // namespace vl
