#pragma once

// The world renderer: a SceneSystem whose render() hook draws the main camera's
// view (background, grid, arena band, then every listed renderable sorted by layer,
// order and creation), then the overlays (UI canvases) on top.
//
// App wiring:
//   Window window({...});
//   RenderWorld world(scene, window.renderer());   // or RenderWorld world(scene, 1280, 720) headless
//   UISystem ui(scene, world);                     // platform/ui
//   SdlInput router(Input::get(), &ui);            // platform/input
//   window.attachScene(&scene);
//   loop: Input::get().beginFrame(); window.pumpEvents(router); scene.step(dt);
//         window.present(); dt = window.limitFrame(scene.time().targetFrameRate);

#include <memory>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/render/Image.h"
#include "platform/render/Painter.h"
#include "platform/render/Render.h"

struct SDL_Renderer;

namespace vl {

// Something drawn over the world (the UI): laid out, then drawn, each frame.
class RenderOverlay {
public:
    virtual ~RenderOverlay() = default;
    virtual void layoutOverlay(Vec2 screenPixels, double time) = 0;
    virtual void drawOverlay(Painter& painter) = 0;
    // Called after layout, before the world is drawn: an overlay whose first drawing
    // is a fill of the whole screen (a veil dimming the world) hands it to the painter
    // to fold into the world's drawing (Painter::foldVeil) and, when the painter takes
    // it, leaves it out of this frame's drawOverlay. True when it was taken.
    virtual bool foldLeadingVeil(Painter&) { return false; }
};

// Draws a shape's art (all its passes) on screen: centre and the screen vectors of
// its local half x and half y axes. Used for sprites and UI icons.
void drawShape(Painter& painter, Shape shape, Vec2 centre, Vec2 halfX, Vec2 halfY, Color color);

struct RenderStats {
    int drawn = 0;  // renderables drawn (headless: that would be drawn)
    int culled = 0; // outside the camera
    std::uint64_t drawCalls = 0;
};

class RenderWorld : public SceneSystem {
public:
    // Draws through the renderer (not owned).
    RenderWorld(Scene& scene, SDL_Renderer* renderer);
    // Headless twin: a screen of that size, nothing drawn, visibility computed.
    RenderWorld(Scene& scene, int screenW, int screenH);
    ~RenderWorld() override;
    RenderWorld(const RenderWorld&) = delete;
    RenderWorld& operator=(const RenderWorld&) = delete;

    void render() override;
    // Draws the scene as it stands again, outside a step (a paused replay): what the match
    // reads of the last frame (what was seen, the frame's stamp) is left as it was.
    void redraw();

    void setArenaBounds(float minX, float minY, float maxX, float maxY);
    void clearArenaBounds() { hasArena_ = false; }
    bool showGrid = true;
    float gridSpacing = 2.0f; // world units

    [[nodiscard]] bool headless() const { return painter_->headless(); }
    [[nodiscard]] Vec2 screenSize() const { return screen_; }
    void setScreenSize(int w, int h); // headless only (a renderer reports its own)
    [[nodiscard]] Painter& painter() { return *painter_; }
    [[nodiscard]] SDL_Renderer* renderer() const { return painter_->renderer(); }
    [[nodiscard]] Scene& scene() { return scene_; }

    void addOverlay(RenderOverlay* o);
    void removeOverlay(RenderOverlay* o);

    // The camera mapping of the last frame.
    [[nodiscard]] float pixelsPerUnit() const { return ppu_; }
    [[nodiscard]] Vec2 worldToScreen(Vec2 w) const;
    [[nodiscard]] Vec2 screenToWorld(Vec2 s) const;
    [[nodiscard]] const RenderStats& stats() const { return stats_; }

    // The drawn frame as RGB (headless: the background colour), screen-sized. A frame
    // left undrawn (setDrawing) is drawn first, so the picture is never a stale one.
    [[nodiscard]] Image captureFrame();

    // Off: frames are laid out and judged for view as the headless twin does, and not
    // drawn (a front end on a fixed clock draws only the last step of a catch-up).
    void setDrawing(bool on) { drawing_ = on; }

    // The render world drawing this scene, if any.
    static RenderWorld* of(const Scene* scene);

private:
    struct Item {
        int layer;
        int order;
        std::uint64_t serial;
        Renderable* r;
        Renderable::Kind kind;
    };
    void updateScreenSize();
    void setupCamera();
    bool collect(bool marks = true);
    void draw();
    // The listing's three columns (Renderable::listed, listedObjects, listedGroups),
    // taken once a frame.
    struct Columns {
        const std::vector<Renderable*>& listed;
        const std::vector<GameObject*>& objects;
        const std::vector<CullGroup*>& groups;
    };
    static auto lookAheadOver(const Columns& columns, std::uint64_t stamp);
    void judge(CullGroup& g, std::uint64_t stamp) const;
    [[nodiscard]] bool judgedOut(const CullGroup& g) const;
    void drawBackground();
    void drawSprite(Sprite& s);
    void drawTrail(Trail& t);
    void drawLabel(TextLabel& l);
    void drawSkeleton(Skeleton& k);
    [[nodiscard]] bool inView(Vec2 min, Vec2 max) const;
    // In the view round the camera's place, which the match reads (Camera::placeOnScreen aside).
    [[nodiscard]] bool inPlaceView(Vec2 min, Vec2 max) const;
    // Certainly out of view: the negation of inView, except that a NaN rejects nothing.
    [[nodiscard]] bool outOfView(Vec2 min, Vec2 max) const;

    Scene& scene_;
    std::unique_ptr<Painter> painter_;
    Vec2 screen_{1280, 720};
    Vec2 camPos_{0, 0};
    float ppu_ = 36;
    Vec2 viewMin_, viewMax_;   // drawn
    Vec2 placeMin_, placeMax_; // seen by the match, round the camera's place
    Vec2 judgeMin_, judgeMax_; // both: a group out of it is neither drawn nor seen
    bool shifted_ = false;     // the two differ
    Color background_{0.106f, 0.137f, 0.188f, 1};
    bool hasArena_ = false;
    Vec2 arenaMin_, arenaMax_;
    std::vector<Item> items_;
    std::vector<RenderOverlay*> overlays_;
    std::vector<Vec2> quadCorners_;
    std::vector<Color> quadColours_;
    std::vector<PixelRect> gridLines_, majorGridLines_; // minor, major
    std::vector<Vec2> trailScreen_;
    std::vector<size_t> trailIndex_;
    RenderStats stats_;
    double time_ = 0;
    bool drawing_ = true;
    bool undrawn_ = false; // the last frame was laid out only
};

} // namespace vl
