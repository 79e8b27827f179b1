#include "platform/render/Window.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstring>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace vl {

Window::Window(const WindowConfig& config) {
    // A touch must never also arrive as a mouse click (or the other way round).
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::error(std::string("window: SDL video init failed: ") + SDL_GetError());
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
        Log::error(std::string("window: cannot create: ") + SDL_GetError());
        return;
    }
    if (!config.software && !virtualDriver) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) {
        software_ = true;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) {
        Log::error(std::string("window: no renderer: ") + SDL_GetError());
        return;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        Log::info(std::string("window: renderer ") + info.name);
    }
    SDL_RenderSetVSync(renderer_, 0);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    lastTick_ = frameStart_ = SDL_GetPerformanceCounter();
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

float Window::limitFrame(int targetFrameRate) {
    const std::uint64_t freq = SDL_GetPerformanceFrequency();
    if (targetFrameRate > 0) {
        const std::uint64_t budget = freq / static_cast<std::uint64_t>(targetFrameRate);
        const std::uint64_t deadline = frameStart_ + budget;
        // Sleep out the rest of the frame, the last stretch included: the kernel wakes the
        // thread within a fraction of a millisecond, and a spin would burn a core on every
        // screen, the records screen too.
        for (;;) {
            const std::uint64_t now = SDL_GetPerformanceCounter();
            if (now >= deadline) break;
            const double leftNs = double(deadline - now) * 1e9 / double(freq);
            std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<long long>(leftNs)));
        }
        std::uint64_t now = SDL_GetPerformanceCounter();
        // Keep the cadence unless we fell far behind.
        frameStart_ = (now - deadline > budget) ? now : deadline;
    } else {
        frameStart_ = SDL_GetPerformanceCounter();
    }
    const std::uint64_t now = SDL_GetPerformanceCounter();
    float dt = float(double(now - lastTick_) / double(freq));
    lastTick_ = now;
    return std::min(dt, 0.1f);
}

} // namespace vl
