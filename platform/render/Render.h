#pragma once

// Contract of the world renderer. Every drawable is a component; the RenderWorld
// system draws the active ones through a backend (SDL2 window or headless twin)
// ordered by sorting layer, then sorting order, then creation order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// Sorting layers, back to front. Names as the game uses them.
//   "Background", "Default", "Pieces", "Knights", "Effects", "PlayerName", "Overlay"
int sortingLayerIndex(std::string_view name); // unknown names map to "Default"
constexpr int SORTING_LAYER_COUNT = 7;

enum class Shape {
    Circle, // filled disc with a darker outline
    Box,    // rounded rectangle
    Lance,  // tapered spear pointing along local -x, light tip at the far end
    Hand,   // small disc with outline
    Glow,   // soft radial glow
    Ring,   // burst ring
    Dot,    // small bright dot with a soft glow (pieces)
    Arrow,  // direction arrow pointing along local -x
    Shadow, // soft dark ellipse
    Crown,  // gold crown (drawn in its own colours, tinted by the colour)
};
constexpr int SHAPE_COUNT = 10;

class CullGroup;
namespace detail {
class TrailPoints;
} // namespace detail

// Every active renderable is listed while it is enabled on an active object; the
// renderer walks that list instead of the whole scene.
class Renderable : public Component {
public:
    // What a renderable is, fixed when it is made, so that the renderer sorts and culls
    // without asking each one its type.
    enum class Kind : std::uint8_t { Sprite, Trail, Label, Skeleton, Other };

    explicit Renderable(Kind kind = Kind::Other);
    Renderable(const Renderable& o);
    [[nodiscard]] Kind kind() const { return kind_; }
    ~Renderable() override;
    [[nodiscard]] int sortingLayer() const { return layer_; }
    void setSortingLayer(std::string_view name) { layer_ = sortingLayerIndex(name); }
    void setSortingLayerIndex(int index) { layer_ = index; }
    int sortingOrder = 0;
    [[nodiscard]] std::uint64_t serial() const { return serial_; } // creation order

    void onEnable() final;
    void onDisable() final;
    void onDestroy() final;

    // The listed renderables (of every scene).
    static const std::vector<Renderable*>& listed();
    // The object of each listed renderable, at the same index: a renderer walking the
    // list asks for objects far ahead without first loading each renderable.
    static const std::vector<GameObject*>& listedObjects();
    // The cull group of each listed renderable (null: none), at the same index: the
    // nearest object at or above its own holding a CullGroup. A trail has none.
    static const std::vector<CullGroup*>& listedGroups();
    // Finds every listed renderable's group again if a cull group came or went, or an
    // object changed parent, since the last time.
    static void regroupListed();
    // Re-sorts the list by address once enough renderables have come and gone, so a walk reads
    // memory mostly forwards. The order means nothing else.
    static void tidyListed();

protected:
    virtual void enabledChanged(bool /*enabled*/) {}

private:
    void unlist();
    Kind kind_;
    int layer_ = 1;
    std::uint64_t serial_;
    std::int64_t listIndex_ = -1;
};

class Sprite : public Behaviour<Sprite, Renderable> {
public:
    Sprite() : Behaviour(Kind::Sprite) {}
    Shape shape = Shape::Circle;
    Color color = Color::white();
    Vec2 size{1, 1};   // world units before the object's scale
    Vec2 offset{0, 0}; // centre in the object's local space (scales with it)
    // In the camera's view round its place in the last drawn frame (headless alike), the
    // placeOnScreen aside: a seeded match reads it, and the HUD's layout must not change a match.
    [[nodiscard]] bool isVisible() const;
    std::uint64_t visibleFrame = 0; // set by the renderer
};

class Trail : public Behaviour<Trail, Renderable> {
public:
    Trail();
    Trail(const Trail& o);
    Trail& operator=(const Trail&) = delete;
    ~Trail() override;
    float time = 0.75f; // seconds a point persists
    Color startColor = Color::white();
    Color endColor = Color::clear();
    float width = 0.6f;
    float minVertexDistance = 0.05f; // world units between recorded points
    bool emitting = false;           // on/off: points are added only while on; off hides the trail
    void clearPoints();
    void lateUpdate() override; // records the object's position
    struct Point {
        Vec2 p;
        double t;
    };
    static constexpr size_t MAX_POINTS = 256; // a power of two: the ring wraps by a mask
    // The points oldest first (detail::TrailPoints, the renderer's own: TrailPoints.h).
    [[nodiscard]] const detail::TrailPoints& points() const;
    // A box holding every point (while there are any): their own box, or a larger one
    // once the newest point has moved on without a new one added or old points have
    // dropped from a block still in use. Culling rejects a trail by it without reading
    // the points.
    [[nodiscard]] Vec2 coverMin() const { return cover_.min; }
    [[nodiscard]] Vec2 coverMax() const { return cover_.max; }

protected:
    void enabledChanged(bool enabled) override;

private:
    friend class detail::TrailPoints;
    struct Box {
        Vec2 min, max;
    };
    // After lateUpdate's changes: points dropped (the box worked out again from the
    // blocks of those left), or p the newest point.
    void updateCover(bool dropped, Vec2 p);
    detail::TrailPoints& ring();
    // The ring lies here, in the trail, where the frame's pass over thousands of trails
    // finds it; what it is made of is the renderer's own (checked in Render.cpp). Its
    // vector is three pointers, 12 bytes in the page's 32-bit build.
    static constexpr size_t POINTS_BYTES =
        3 * sizeof(void*) + MAX_POINTS / 16 * sizeof(Box) + 2 * sizeof(size_t);
    alignas(8) std::byte pointsStore_[POINTS_BYTES];
    Box cover_;
};

class TextLabel : public Behaviour<TextLabel, Renderable> {
public:
    TextLabel() : Behaviour(Kind::Label) {}
    std::string text;
    Color color = Color::white();
    float height = 0.9f; // world units
    bool bold = true;
    bool outline = true;
};

// The stand-in for a skeletal animation: a drawn head (or its shadow) that bobs at
// a speed following the playback speed, with named tinted slots. The bob is worked out
// from the scene's clock when it is drawn, not stepped every frame: thousands of heads
// go unseen in a big match.
class Skeleton : public Behaviour<Skeleton, Renderable> {
public:
    struct Slot {
        std::string name;
        Color color = Color::white();
    };
    Skeleton();
    bool isShadow = false;
    float radius = 0.6f;
    std::vector<Slot> slots; // the head has "guy" and "crown"
    [[nodiscard]] Slot* findSlot(std::string_view name);
    // Playback speed (1 at first); a new one goes on from the phase reached.
    [[nodiscard]] float timeScale() const { return timeScale_; }
    void setTimeScale(float timeScale);
    // Bob cycles so far (one per second at timeScale 1), kept below 1000.
    [[nodiscard]] float phase() const;
    // Vertical offset of the head from the bob, in world units.
    [[nodiscard]] float bobOffset() const;

private:
    [[nodiscard]] double now() const;
    float timeScale_ = 1;
    double phaseAt_ = 0; // the phase at the scene time since_
    double since_ = 0;
};

// A circle round its object holding all it and its children draw (trails aside). Out of
// view, its renderables are passed over unread; the owner keeps the radius large enough.
class CullGroup : public Behaviour<CullGroup> {
public:
    CullGroup() = default;
    CullGroup(const CullGroup& o) : Behaviour<CullGroup>(o), radius(o.radius) {}
    ~CullGroup() override;
    float radius = 1;
    void awake() override; // renderables listed below it already find it

private:
    friend class RenderWorld;
    std::uint64_t judgedStamp_ = 0; // the frame stamp of outOfView_
    bool outOfView_ = false;
};

// How far from its place anything drawn at or below `root` may reach (trails aside), by
// the boxes the renderer culls each part by, whatever the turns of the objects on the way,
// parts switched off included: a radius for a CullGroup on root, for the art as it stands.
[[nodiscard]] float reachOfDrawables(const GameObject& root);

class Camera : public Behaviour<Camera> {
public:
    // Half the view's height in world units on a screen of the reference shape; a screen
    // of another shape sees the same area, so a phone held upright or sideways sees as
    // much of the arena, only turned.
    float orthographicSize = 10;
    float referenceAspect = 16.0f / 9.0f; // width / height
    Color background{0.106f, 0.137f, 0.188f, 1};
    // Where on the screen the camera's place is drawn, in fractions of the screen from its
    // top left. Presentation only: what the match reads as in view stays round the place.
    Vec2 placeOnScreen{0.5f, 0.5f};
    static Camera* main;
    void awake() override;
    void onDestroy() override;
    // Half the view's height in world units on a screen of the given aspect (width / height).
    [[nodiscard]] float halfHeight(float aspect) const;
    // The world rectangle round the camera's place for a view of the given aspect.
    void worldBounds(float aspect, Vec2& min, Vec2& max) const;
    // What the match counts as seen (Sprite::isVisible): the square round the camera's
    // place that holds the view of every screen shape from 1:SEEN_SHAPES to SEEN_SHAPES:1.
    // It follows no screen, so a match reads the same whichever screen it is played on,
    // turned or resized on the way, and its record replays on any other (or on none).
    static constexpr float SEEN_SHAPES = 3;
    void seenBounds(Vec2& min, Vec2& max) const;
    // How far the drawn view's middle lies from the camera's place, world units.
    [[nodiscard]] Vec2 drawnShift(float aspect) const;
    // The world rectangle drawn on the screen: the one above moved by placeOnScreen.
    void drawnBounds(float aspect, Vec2& min, Vec2& max) const;
};

namespace detail {
// Frame stamps of the last drawn frame, per scene (for Sprite::isVisible).
void setDrawnFrame(const void* scene, std::uint64_t stamp);
std::uint64_t drawnFrame(const void* scene);
std::uint64_t nextFrameStamp();
} // namespace detail

} // namespace vl
