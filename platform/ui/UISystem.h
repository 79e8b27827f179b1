#pragma once

// Lays out, draws and routes pointers to the UI of one scene.
//
//   UISystem ui(scene, world);     // registers itself as the world's overlay
//   SdlInput router(Input::get(), &ui);
//
// Each frame RenderWorld::render calls layoutOverlay (rects of every active element
// under each active root Canvas, canvases by sortingOrder) and drawOverlay (depth
// first, parents under children). Pointer events hit the topmost element whose
// rect contains the point and that is a target (a raycast UIImage, or a Button,
// InputField, Joystick, BoostButtonControl or PointerListener component); they go
// to the nearest element up from it that has a control or listener. Each pointer
// (mouse, every finger) keeps the element it pressed until it is released, so the
// joystick and the boost button can be held by two fingers at once.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/input/InputEvents.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"

struct SDL_Texture;

namespace vl {

class UISystem : public RenderOverlay, public UIEventSink {
public:
    UISystem(Scene& scene, RenderWorld& world);
    ~UISystem() override;
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    // RenderOverlay
    void layoutOverlay(Vec2 screenPixels, double time) override;
    void drawOverlay(Painter& painter) override;
    bool foldLeadingVeil(Painter& painter) override;
    // Lays out at the render world's current screen size (done before every press).
    void layoutNow();

    // UIEventSink
    void pointerDown(std::int64_t id, Vec2 p) override;
    void pointerMove(std::int64_t id, Vec2 p) override;
    void pointerUp(std::int64_t id, Vec2 p) override;
    void cancelPointers() override;
    [[nodiscard]] bool wantsKeyboard() const override { return focused_ != nullptr; }
    void textInput(std::string_view utf8) override;
    void editKey(EditKey key) override;

    // The topmost target element at a screen point (null: none), and the element
    // that would receive a press there.
    [[nodiscard]] GameObject* hitTest(Vec2 p) const;
    [[nodiscard]] GameObject* receiverAt(Vec2 p) const;
    [[nodiscard]] InputField* focusedField() const { return focused_; }
    // The box of the text an element showed in the last drawn frame (zero size: none).
    [[nodiscard]] Rect drawnText(const GameObject* o) const;
    void focus(InputField* field);

    void elementGone(const GameObject* o);

    // The lines a wrapped text breaks into at spaces to fit a width (pixels); the last
    // takes what is left.
    static constexpr int MAX_LINES = 4; // as many as UIText::Wrapped holds
    static int wrapLines(Painter& p, std::string_view text, float px, bool bold, float width,
                         std::array<std::string_view, MAX_LINES>& lines);
    static constexpr float LINE_SPACING = 1.2f; // line height in font sizes
    // What a text that shrinks to fit leaves unused of its rect's width: a caption keeps
    // clear of a pill's round ends (half its height between them), a label of the
    // control beside it.
    static float fitAllowance(const Rect& r) { return std::min(r.h * 0.5f, r.w * 0.2f); }

private:
    struct Element {
        GameObject* obj = nullptr;
        RectLayout* layout = nullptr;
        UIImage* image = nullptr;
        UIText* text = nullptr;
        Button* button = nullptr;
        InputField* field = nullptr;
        bool target = false;
        Rect rect;
        float scale = 1; // canvas scale
        float press = 1; // press look: size factor around pressCentre
        Vec2 pressCentre;
        float shade = 1; // press look: brightness
        float alpha = 1; // not interactable: dimmed
        Rect textBox;    // where its text was drawn
    };
    struct PointerSlot {
        std::int64_t id = 0;
        bool active = false;
        GameObject* receiver = nullptr;
        Vec2 pressPos, pos;
        bool dragging = false;
    };
    void layoutNode(GameObject* o, const Rect& parent, float scale, float press, Vec2 pressCentre,
                    float shade);
    void drawElement(Painter& p, Element& e);
    void drawField(Painter& p, const Element& e, const Rect& r);
    PointerSlot* slot(std::int64_t id);
    GameObject* receiverFor(GameObject* hit) const;
    void release(PointerSlot& s, Vec2 p, bool act);
    [[nodiscard]] bool heldByOther(const GameObject* o, const PointerSlot* except) const;
    [[nodiscard]] int dragThreshold() const;
    static Rect pressed(const Rect& r, float s, Vec2 c);
    void drawPicture(Painter& p, const std::shared_ptr<const Image>& picture, const Rect& r, Color c);

    Scene& scene_;
    RenderWorld& world_;
    std::vector<Element> elements_;
    const Element* foldedVeil_ = nullptr; // drawn folded into the world this frame
    std::vector<Canvas*> roots_;
    std::array<PointerSlot, 12> slots_{};
    InputField* focused_ = nullptr;
    GameObject* focusedObj_ = nullptr;
    Vec2 screen_{1280, 720};
    Rect safe_;            // the safe part of the screen, for the canvas being laid out
    bool upright_ = false; // the screen is held upright
    double time_ = 0;
    double focusTime_ = 0;
    // Textures of the pictures drawn lately; one unused for a while is let go.
    struct PictureTexture {
        std::shared_ptr<const Image> image;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUse = 0;
    };
    std::vector<PictureTexture> pictures_;
    std::uint64_t drawCount_ = 0;
};

} // namespace vl
