#pragma once

// Building blocks of the screens: layout rectangles, panels, cards, texts and pill
// buttons in the shared style (Style.h). Every screen of the game and the render
// demo build with these, so margins, corner radii and colours agree everywhere.
// Header-only: the helpers only create objects and set fields.

#include <string_view>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Style.h"
#include "platform/ui/UI.h"

namespace vl {

// Where an element sits: anchors and pivot in 0..1 of its parent (y up), anchored
// position and size in reference units.
struct Place {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{0, 0};

    // Anchored at one point of the parent.
    static Place at(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
        return {anchor, anchor, pivot, position, size};
    }
    // Spanning part of the parent: size is added to the span.
    static Place span(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size) {
        return {anchorMin, anchorMax, pivot, position, size};
    }
    // The whole parent.
    static Place fill() { return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}; }
};

inline constexpr Vec2 CENTRE{0.5f, 0.5f};
inline constexpr Vec2 TOP{0.5f, 1};
inline constexpr Vec2 BOTTOM{0.5f, 0};
inline constexpr Vec2 LEFT{0, 0.5f};
inline constexpr Vec2 RIGHT{1, 0.5f};
inline constexpr Vec2 TOP_LEFT{0, 1};
inline constexpr Vec2 TOP_RIGHT{1, 1};
inline constexpr Vec2 BOTTOM_LEFT{0, 0};
inline constexpr Vec2 BOTTOM_RIGHT{1, 0};

class Widgets {
public:
    Widgets(Scene& scene, const UiStyle& style) : scene_(scene), style_(style) {}

    [[nodiscard]] Scene& scene() const { return scene_; }
    [[nodiscard]] const UiStyle& style() const { return style_; }

    // An element with its layout rectangle.
    GameObject* element(const char* name, GameObject* parent, const Place& place) const {
        GameObject* o = scene_.createObject(name, parent);
        auto* r = o->addComponent<RectLayout>();
        r->anchorMin = place.anchorMin;
        r->anchorMax = place.anchorMax;
        r->pivot = place.pivot;
        r->anchoredPosition = place.position;
        r->sizeDelta = place.size;
        return o;
    }
    GameObject* element(const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 position,
                        Vec2 size) const {
        return element(name, parent, Place::at(anchor, pivot, position, size));
    }
    // An element as large as its parent: a screen on the canvas, a veil.
    GameObject* fill(const char* name, GameObject* parent) const {
        GameObject* o = scene_.createObject(name, parent);
        auto* r = o->addComponent<RectLayout>();
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->sizeDelta = {0, 0};
        return o;
    }

    // The element's placement on a screen held upright (as built it is the sideways one).
    GameObject* upright(GameObject* o, const Place& place) const {
        auto* u = o->addComponent<UprightLayout>();
        const RectLayout* r = o->getComponent<RectLayout>();
        u->sideways = {r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition, r->sizeDelta};
        u->upright = {place.anchorMin, place.anchorMax, place.pivot, place.position, place.size};
        return o;
    }
    template <typename T> T* upright(T* component, const Place& place) const {
        upright(component->gameObject(), place);
        return component;
    }
    // An element filling the canvas's safe part of the screen, clear of notches and
    // rounded corners: what a screen's panels and controls hang from.
    GameObject* safeFill(const char* name, GameObject* parent) const {
        GameObject* o = fill(name, parent);
        o->getComponent<RectLayout>()->inSafeArea = true;
        return o;
    }

    UIImage* image(GameObject* o, Color color, UIImage::Style shape, float radius) const {
        auto* img = o->addComponent<UIImage>();
        img->color = color;
        img->style = shape;
        img->cornerRadius = radius;
        return img;
    }
    UIImage* image(GameObject* o, Color color, UIImage::Style shape = UIImage::Style::RoundedRect) const {
        return image(o, color, shape, style_.panelRadius);
    }

    // A rounded panel in the panel colour.
    GameObject* panel(const char* name, GameObject* parent, const Place& place) const {
        GameObject* o = element(name, parent, place);
        image(o, style_.panel);
        return o;
    }
    // A screen-sized veil over what lies behind, and a card centred on it.
    GameObject* veil(const char* name, GameObject* parent, Color color) const {
        GameObject* o = fill(name, parent);
        image(o, color, UIImage::Style::RoundedRect, 0);
        return o;
    }
    GameObject* card(GameObject* parent, Vec2 size, Color color) const {
        GameObject* o = element("Card", parent, CENTRE, CENTRE, {0, 0}, size);
        o->getComponent<RectLayout>()->inSafeArea = true; // centred between the notch and the home bar
        image(o, color, UIImage::Style::RoundedRect, style_.cardRadius);
        return o;
    }

    // A text on an element of its own, or on an existing one.
    UIText* label(GameObject* o, std::string_view content, float fontSize, bool bold, UIText::Align align,
                  Color color) const {
        auto* t = o->addComponent<UIText>();
        t->text = content;
        t->fontSize = fontSize;
        t->bold = bold;
        t->align = align;
        t->color = color;
        return t;
    }
    UIText* label(GameObject* o, std::string_view content, float fontSize, bool bold,
                  UIText::Align align) const {
        return label(o, content, fontSize, bold, align, style_.text);
    }
    UIText* text(const char* name, GameObject* parent, const Place& place, std::string_view content,
                 float fontSize, bool bold, UIText::Align align, Color color) const {
        return label(element(name, parent, place), content, fontSize, bold, align, color);
    }
    UIText* text(const char* name, GameObject* parent, const Place& place, std::string_view content,
                 float fontSize, bool bold, UIText::Align align) const {
        return text(name, parent, place, content, fontSize, bold, align, style_.text);
    }

    // A pill button with a bold centred label (none when the label is empty).
    Button* button(const char* name, GameObject* parent, const Place& place, std::string_view caption,
                   float fontSize, Color fill, Color captionColor) const {
        GameObject* o = element(name, parent, place);
        image(o, fill, UIImage::Style::Pill);
        auto* b = o->addComponent<Button>();
        if (!caption.empty()) {
            text("Label", o, Place::fill(), caption, fontSize, true, UIText::Align::Center, captionColor)
                ->shrinkToFit = true;
        }
        return b;
    }
    Button* button(const char* name, GameObject* parent, const Place& place, std::string_view caption,
                   float fontSize, Color fill) const {
        return button(name, parent, place, caption, fontSize, fill, style_.text);
    }

private:
    Scene& scene_;
    const UiStyle& style_;
};

} // namespace vl
