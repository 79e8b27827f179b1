#pragma once

// Contract of the world renderer. Every drawable is a component; the RenderWorld
// system draws the active ones through a backend (SDL2 window or headless twin)
// ordered by sorting layer, then sorting order, then creation order.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// Sorting layers, back to front. Names as the game uses them.
//   "Background", "Default", "Pieces", "Knights", "Effects", "PlayerName", "Overlay"
int sortingLayerIndex(std::string_view name); // unknown names map to "Default"

enum class Shape {
    Circle,     // filled disc with a darker outline
    Box,        // rounded rectangle
    Lance,      // tapered spear pointing along local -x, light tip at the far end
    Hand,       // small disc with outline
    Glow,       // soft radial glow
    Ring,       // burst ring
    Dot,        // small bright dot with a soft glow (pieces)
    Arrow,      // direction arrow pointing along local -x
    Shadow,     // soft dark ellipse
};

class Renderable : public Component {
public:
    [[nodiscard]] int sortingLayer() const { return layer_; }
    void setSortingLayer(std::string_view name) { layer_ = sortingLayerIndex(name); }
    int sortingOrder = 0;

private:
    int layer_ = 1;
};

class Sprite : public Behaviour<Sprite, Renderable> {
public:
    Shape shape = Shape::Circle;
    Color color = Color::white();
    Vec2 size{1, 1};   // world units before the object's scale
    Vec2 offset{0, 0}; // centre in the object's local space (scales with it)
    // Drawn by any camera in the last drawn frame (headless: inside a camera's bounds).
    [[nodiscard]] bool isVisible() const;
    std::uint64_t visibleFrame = 0; // set by the renderer
};

class Trail : public Behaviour<Trail, Renderable> {
public:
    float time = 0.75f; // seconds a point persists
    Color startColor = Color::white();
    Color endColor = Color::clear();
    float width = 0.6f;
    bool emitting = false; // on/off: points are added only while on
    void clearPoints();
    void lateUpdate() override; // records the object's position
    struct Point {
        Vec2 p;
        double t;
    };
    [[nodiscard]] const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Point> points_; // ring of recent points, reserved once
    size_t head_ = 0;
};

class TextLabel : public Behaviour<TextLabel, Renderable> {
public:
    std::string text;
    Color color = Color::white();
    float height = 0.9f; // world units
    bool bold = true;
    bool outline = true;
};

// The stand-in for a skeletal animation: a drawn head (or its shadow) that bobs at
// a speed following the playback speed, with named tinted slots.
class Skeleton : public Behaviour<Skeleton, Renderable> {
public:
    struct Slot {
        std::string name;
        Color color = Color::white();
    };
    bool isShadow = false;
    float radius = 0.6f;
    float timeScale = 1; // playback speed
    std::vector<Slot> slots; // the head has "guy" and "crown"
    [[nodiscard]] Slot* findSlot(std::string_view name);
    void update() override; // advances the bob phase by dt x timeScale
    float phase = 0;
};

class Camera : public Behaviour<Camera> {
public:
    float orthographicSize = 10; // half the view height in world units
    Color background{0.106f, 0.137f, 0.188f, 1};
    static Camera* main;
    void awake() override;
    void onDestroy() override;
    // Visible world rectangle for a view of the given aspect (width / height).
    void worldBounds(float aspect, Vec2& min, Vec2& max) const;
};

} // namespace vl
