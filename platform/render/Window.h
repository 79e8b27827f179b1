#pragma once

// The SDL2 window and its renderer, the event pump and the frame limiter.
//
// Per frame (see RenderWorld.h for the whole sequence):
//   Input::get().beginFrame();
//   if (!window.pumpEvents(router)) quit;   // router: SdlInput (platform/input)
//   scene.step(dt);                          // RenderWorld draws inside
//   window.present();
//   dt = window.limitFrame(scene.time().targetFrameRate);

#include <SDL.h>

#include "platform/render/FramePacer.h"

#include <cstdint>
#include <string>

namespace vl {

class Scene;

// Window size in points and the drawable size in pixels (they differ on high-DPI).
struct ScreenMetrics {
    int windowW = 1280, windowH = 720;
    int pixelW = 1280, pixelH = 720;
    [[nodiscard]] float scaleX() const { return windowW > 0 ? float(pixelW) / float(windowW) : 1.0f; }
    [[nodiscard]] float scaleY() const { return windowH > 0 ? float(pixelH) / float(windowH) : 1.0f; }
};

// Receives every SDL event the window does not keep for itself.
class SdlEventHandler {
public:
    virtual ~SdlEventHandler() = default;
    virtual void handleEvent(const SDL_Event& e, const ScreenMetrics& m) = 0;
};

struct WindowConfig {
    std::string title = "Vorlance";
    int width = 1280, height = 720; // points
    bool software = false;          // force the software renderer
    bool fullscreen = false;
    bool hidden = false;
};

class Window {
public:
    explicit Window(const WindowConfig& config = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // When not ok(), error() says which step failed and SDL's reason; nothing is logged.
    [[nodiscard]] bool ok() const { return renderer_ != nullptr; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] SDL_Window* sdlWindow() const { return window_; }
    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }
    [[nodiscard]] bool softwareRenderer() const { return software_; }
    [[nodiscard]] ScreenMetrics metrics() const;

    // Scene told about focus loss / minimising (applicationPause), once per change.
    void attachScene(Scene* scene) { scene_ = scene; }
    [[nodiscard]] bool paused() const { return paused_; }

    // Drains the event queue: window events (close, focus, resize, F11, Alt+Enter)
    // are handled here, everything is also passed on to the handler. False once
    // the window should close.
    bool pumpEvents(SdlEventHandler& handler);
    // Handles one event as the pump does (tests feed synthetic events here).
    bool handleEvent(const SDL_Event& e, SdlEventHandler* handler);

    // Shows the frame; with vsync it waits for the display's refresh.
    void present();
    // Sleeps out the rest of the frame for the target rate (<= 0: no limit) and
    // returns the seconds since the previous call (capped at 0.1); see FramePacer.h.
    float limitFrame(int targetFrameRate);
    [[nodiscard]] bool vsync() const { return vsync_; }

    void toggleFullscreen();
    [[nodiscard]] bool fullscreen() const;

private:
    void setPaused(bool paused);
    void setUpVsync(const std::string& rendererName);
    void warmUpDrawQueue();
    void readRefreshRate();
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Scene* scene_ = nullptr;
    bool software_ = false;
    bool paused_ = false;
    bool focused_ = true;
    bool minimised_ = false;
    bool quit_ = false;
    bool vsync_ = false;
    int refreshHz_ = 0;
    FramePacer pacer_;
    std::string error_;
};

} // namespace vl
