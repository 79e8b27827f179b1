#include "platform/render/Window.h"

#include <chrono>
#include <thread>

#include <cstring>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace vl {

Window::Window(const WindowConfig& config) {
    // A touch must never also arrive as a mouse click (or the other way round).
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("SDL video not started: ") + SDL_GetError();
        return;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER); // optional
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool virtualDriver =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // Without a display nothing is shown: keep the window surface in memory instead
    // of presenting it through an emulated GL context.
    if (virtualDriver) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               config.width, config.height, flags);
    if (!window_) {
        error_ = std::string("window not created: ") + SDL_GetError();
        return;
    }
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool wantSoftware =
        config.software || virtualDriver || (forced && SDL_strcasecmp(forced, "software") == 0);
    if (!wantSoftware) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) {
        software_ = true;
        // On X the software renderer's pixels go through shared memory; otherwise SDL uploads them to
        // a GL texture every frame, five times the drawing on llvmpipe. Wayland needs the texture.
        if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) {
        error_ = std::string("no renderer: ") + SDL_GetError();
        return;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        Log::info(std::string("window: renderer ") + info.name);
    }
    setUpVsync(info.name ? info.name : "");
    warmUpDrawQueue();
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    pacer_.start(SDL_GetPerformanceCounter());
}

// SDL keeps a frame's draws as commands and vertices in pools it grows on demand, so the
// busiest frame yet would allocate: grow them once, far past any frame's need, off screen.
void Window::warmUpDrawQueue() {
    constexpr int DRAWS = 8192, VERTICES = 6 * 8192;
    for (int i = 0; i < DRAWS; ++i) {
        SDL_SetRenderDrawColor(renderer_, Uint8(i & 1), 0, 0, 0);
        SDL_RenderDrawPoint(renderer_, -1, -1);
    }
    std::vector<SDL_Vertex> vertices(VERTICES, SDL_Vertex{{-1, -1}, {0, 0, 0, 0}, {0, 0}});
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), VERTICES, nullptr, 0);
    SDL_RenderFlush(renderer_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
}

void Window::setUpVsync(const std::string& rendererName) {
#ifdef __EMSCRIPTEN__
    // The browser's animation frame paces the page; the frame limiter is not used there.
    (void)rendererName;
    SDL_RenderSetVSync(renderer_, 0);
#else
    // The game runs with vertical sync off and paces itself to its target frame rate.
    // SDL_RENDER_VSYNC=1 in the environment asks the GPU renderer for vsync instead,
    // where a display's own pacing is wanted (the pacer then only keeps the target).
    bool want = SDL_GetHintBoolean(SDL_HINT_RENDER_VSYNC, SDL_FALSE) != SDL_FALSE;
    // The software renderer has no vsync of its own: SDL would stand in for it with a
    // sleep of whole milliseconds at the display's rate, on top of our limiter.
    if (software_) want = false;
    if (want && SDL_RenderSetVSync(renderer_, 1) == 0) {
        SDL_RendererInfo info;
        vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        // When the GL driver refuses a swap interval SDL still reports vsync and sleeps
        // in its place; the swap interval tells the real thing.
        if (vsync_ && rendererName.rfind("opengl", 0) == 0) vsync_ = SDL_GL_GetSwapInterval() != 0;
    }
    if (!vsync_) SDL_RenderSetVSync(renderer_, 0);
    readRefreshRate();
    Log::info(std::string("window: ") + (vsync_ ? "vsync" : "no vsync") + ", display at " +
              (refreshHz_ > 0 ? std::to_string(refreshHz_) + " Hz" : "an unknown rate"));
#endif
}

void Window::readRefreshRate() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    refreshHz_ = (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) ? mode.refresh_rate : 0;
    pacer_.setDisplay(vsync_, refreshHz_);
}

Window::~Window() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
}

ScreenMetrics Window::metrics() const {
    ScreenMetrics m;
    if (!window_) return m;
    SDL_GetWindowSize(window_, &m.windowW, &m.windowH);
    if (renderer_)
        SDL_GetRendererOutputSize(renderer_, &m.pixelW, &m.pixelH);
    else
        SDL_GetWindowSizeInPixels(window_, &m.pixelW, &m.pixelH);
    return m;
}

void Window::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (scene_) scene_->applicationPause(paused);
}

bool Window::fullscreen() const {
    return window_ &&
           (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void Window::toggleFullscreen() {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::handleEvent(const SDL_Event& e, SdlEventHandler* handler) {
    switch (e.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            minimised_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised_ = false;
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            readRefreshRate(); // another display may run at another rate
            break;
        default:
            break;
        }
        setPaused(!focused_ || minimised_);
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
            if (!e.key.repeat) toggleFullscreen();
            return !quit_; // kept: not a game key
        }
        break;
    }
    default:
        break;
    }
    if (handler) handler->handleEvent(e, metrics());
    return !quit_;
}

bool Window::pumpEvents(SdlEventHandler& handler) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handleEvent(e, &handler);
    return !quit_;
}

void Window::present() {
    if (renderer_) SDL_RenderPresent(renderer_);
}

namespace {
class SdlFrameClock final : public FrameClock {
public:
    std::uint64_t now() override { return SDL_GetPerformanceCounter(); }
    std::uint64_t ticksPerSecond() override { return SDL_GetPerformanceFrequency(); }
    void sleepFor(std::uint64_t ticks) override {
        // The kernel wakes the thread within a fraction of a millisecond; the pacer
        // sleeps again if it woke early, and never spins.
        const double ns = double(ticks) * 1e9 / double(SDL_GetPerformanceFrequency());
        std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<long long>(ns) + 1));
    }
};
} // namespace

float Window::limitFrame(int targetFrameRate) {
    SdlFrameClock clock;
    return pacer_.endFrame(clock, targetFrameRate);
}

} // namespace vl
