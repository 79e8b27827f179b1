// vorlance in a browser page: the same game as the window, its frames driven by
// the browser's animation frames, its data folder kept in the browser's storage.

#ifdef __EMSCRIPTEN__

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"
#include "app/MatchWatch.h"
#include "app/WatchKeys.h"
#include "app/WebServices.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/HudControls.h"
#include "platform/engine/FixedSteps.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/input/SdlInput.h"
#include "platform/net/HttpClient.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"
#include "platform/sdk/Services.h"
#include "platform/store/DataFolder.h"
#include "platform/store/KeyValueStore.h"
#include "platform/store/SqliteStore.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "services/CrossPromotionButton.h"
#include "services/CrossPromotionHandler.h"
#include "steering/PlayerController.h"

namespace vl {
namespace {

// The page's pre-script mounts the browser's persistent storage here and fills it
// before main() runs.
constexpr const char* DATA_DIR = "/data";
constexpr const char* ASSETS_DIR = "/assets";
// The deployment's settings.json, fetched from beside the page (web/pre-settings.js).
constexpr const char* SETTINGS_DIR = "/deploy";

// Copies what the data folder holds in memory to the browser's storage. Calls that
// come while a copy is under way are folded into one more copy after it.
extern "C" void vl_web_sync_storage(); // in web/library_vorlance.js
extern "C" void vl_web_first_frame();
extern "C" void vl_web_keep_awake(int on);
extern "C" void vl_web_text_field(int shown, int focused, float x, float y, float w, float h,
                                  const char* text);

// What the page was last told of the name field, so it hears only changes.
struct FieldSeen {
    bool shown = false, focused = false;
    float x = 0, y = 0, w = 0, h = 0;
    std::string text;
};

// Brings in the browser helpers SDL's audio calls (web/library_vorlance.js).
extern "C" void vl_web_audio_helpers();

struct WebGame {
    std::unique_ptr<Window> window;
    std::unique_ptr<Game> game;
    std::unique_ptr<UISystem> ui;
    std::unique_ptr<SdlInput> router;
    WebUrlOpener opener;
    WebShareSheet shareSheet;
    SqliteStore* store = nullptr;
    double lastFrame = 0;
    FixedSteps clock;
    // Frame cost: the time the game's own frame takes, from the events to the present.
    double costSum = 0, costMax = 0;
    long long costFrames = 0, costSteps = 0;
    double stepsSum = 0, presentSum = 0; // the frame cost's two largest parts
    // Frame costs counted in 0.05 ms steps (the last holds 100 ms and more), for the 99th percentile.
    static constexpr double COST_STEP = 0.05;
    std::array<std::uint32_t, 2001> costBins{};
    std::uint64_t savedCommits = 0;
    double lastSync = 0;
    std::string status;
    std::map<const Canvas*, float> sideways; // each canvas's own match, for the screen held sideways
    bool firstFrameDrawn = false;
    bool awake = false;
    FieldSeen field;
};

WebGame* gWeb = nullptr;
// The display's safe-area insets in CSS pixels, as the page last measured them.
Insets gSafeArea;

void syncIfWritten(bool force) {
    WebGame& w = *gWeb;
    const std::uint64_t commits = w.store ? w.store->commitCount() : 0;
    const double now = emscripten_get_now();
    // The store's writes go out with the frame that committed them; the log and the
    // analytics lines, which no record depends on, ride along or go every ten seconds.
    if (force || commits != w.savedCommits || now - w.lastSync > 10000.0) {
        w.savedCommits = commits;
        w.lastSync = now;
        vl_web_sync_storage();
    }
}

// The screens are laid out for a screen held sideways and scale with its height. A
// phone turned upright is narrower than that layout, so there they scale with the
// width instead, and every card stays on the screen.
void fitOrientation(WebGame& w) {
    const ScreenMetrics m = w.window->metrics();
    const bool upright = m.windowH > m.windowW;
    for (Canvas* c : Canvas::listed()) {
        auto [it, added] = w.sideways.try_emplace(c, c->matchWidthOrHeight);
        c->matchWidthOrHeight = upright ? 0.0f : it->second;
    }
}

// The display's safe area (a notch, rounded corners) in the canvas's pixels, as the
// window's --safe-area is: a turn changes the density and the insets the same frame.
void keepClearOfTheEdges(WebGame& w) {
    Canvas* canvas = w.game->refs.canvas;
    if (!canvas) return;
    const ScreenMetrics m = w.window->metrics();
    const float sx = m.scaleX(), sy = m.scaleY();
    canvas->safeInsets = {gSafeArea.top * sy, gSafeArea.right * sx, gSafeArea.bottom * sy,
                          gSafeArea.left * sx};
}

// The page's side of the game's state: the wake lock follows the match, and the page's
// input (the phone's keyboard) follows the name field.
void tellPage(WebGame& w) {
    const Knight* player = w.game->refs.player;
    const bool playing = player && player->gameObject()->activeInHierarchy();
    if (playing != w.awake) {
        w.awake = playing;
        vl_web_keep_awake(playing ? 1 : 0);
    }
    const InputField* f = w.game->refs.nameField;
    if (!f) return;
    const RectLayout* r = f->gameObject()->getComponent<RectLayout>();
    const bool shown = r && f->gameObject()->activeInHierarchy();
    const bool focused = shown && w.ui->focusedField() == f;
    // Comparing first: the text is copied only when something changed.
    FieldSeen now{shown, focused, 0, 0, 0, 0, {}};
    if (shown) {
        const ScreenMetrics m = w.window->metrics();
        now.x = r->screenRect.x / m.scaleX();
        now.y = r->screenRect.y / m.scaleY();
        now.w = r->screenRect.w / m.scaleX();
        now.h = r->screenRect.h / m.scaleY();
    }
    if (now.shown == w.field.shown && now.focused == w.field.focused && now.x == w.field.x &&
        now.y == w.field.y && now.w == w.field.w && now.h == w.field.h && f->text() == w.field.text)
        return;
    now.text = f->text();
    w.field = std::move(now);
    vl_web_text_field(shown, focused, w.field.x, w.field.y, w.field.w, w.field.h, w.field.text.c_str());
}

// A changed arena (the records screen's DAILY, or PLAY after it): the UI on the old
// scene goes before it, and comes back on the new one.
void changeScene(WebGame& w) {
    w.window->attachScene(nullptr);
    w.router.reset();
    w.ui.reset();
    w.game->rebuildScene();
    w.ui = std::make_unique<UISystem>(*w.game->scene, *w.game->render);
    w.router = std::make_unique<SdlInput>(Input::get(), w.ui.get());
    // A watched match is played by its record alone: the page's pauses are the record's.
    w.window->attachScene(w.game->watching() ? nullptr : w.game->scene.get());
}

void frame() {
    WebGame& w = *gWeb;
    const double start = emscripten_get_now();
    // The browser paces the frames; the match steps on its own fixed clock, as in every
    // front end, so a seeded match plays the same whatever the screen's rate.
    const int steps = w.clock.advance((start - w.lastFrame) / 1000.0);
    w.lastFrame = start;
    if (steps == 0) return; // a screen faster than the clock: nothing new to show yet
    Input::get().beginFrame();
    WatchKeys keys(*w.router, *w.game);
    w.window->pumpEvents(keys);
    if (w.game->arenaChangePending()) changeScene(w);
    fitOrientation(w);
    keepClearOfTheEdges(w);
    w.game->commit(); // what a pause wrote
    // Only the last step is drawn: the ones before it catch the match up.
    const double stepsStart = emscripten_get_now();
    if (w.game->watching()) {
        Input::get().reset(); // a watched match is played by its record alone
        w.game->watchFrame(static_cast<float>(steps * FixedSteps::STEP));
    } else {
        for (int i = 0; i < steps; ++i) {
            if (i > 0) Input::get().beginFrame(); // a tap is pressed in one step only
            w.game->render->setDrawing(i == steps - 1);
            w.game->step(static_cast<float>(FixedSteps::STEP));
        }
    }
    const double presentStart = emscripten_get_now();
    w.window->present();
    w.presentSum += emscripten_get_now() - presentStart;
    tellPage(w);
    const double end = emscripten_get_now();
    const double cost = end - start;
    w.stepsSum += presentStart - stepsStart;
    w.costSum += cost;
    w.costMax = std::max(w.costMax, cost);
    ++w.costFrames;
    w.costSteps += steps;
    ++w.costBins[std::min<std::size_t>(w.costBins.size() - 1,
                                       static_cast<std::size_t>(cost / WebGame::COST_STEP))];
    syncIfWritten(false);
    if (!w.firstFrameDrawn) {
        w.firstFrameDrawn = true;
        vl_web_first_frame();
    }
}

// The tab going to the background stops the animation frames at once, so the pause
// is handled here, inside the browser's event: the game pauses, saves, and the
// storage copy starts before the page may be frozen or discarded.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (!gWeb) return EM_FALSE;
    // SDL has queued its hidden or shown window event just before this one.
    gWeb->window->pumpEvents(*gWeb->router);
    gWeb->game->commit();
    if (e->hidden) syncIfWritten(true);
    return EM_FALSE;
}

// The page is going away: what is in memory goes to the storage one last time.
int onAppEvent(void*, SDL_Event* e) {
    if (gWeb && e->type == SDL_APP_TERMINATING) {
        gWeb->game->commit();
        syncIfWritten(true);
    }
    return 1;
}

Vec2 cssCentre(const RectLayout* r) {
    if (!r || !r->gameObject()->activeInHierarchy()) return {-1, -1};
    const ScreenMetrics m = gWeb->window->metrics();
    const Vec2 c = r->screenRect.centre();
    return {c.x / m.scaleX(), c.y / m.scaleY()};
}

Vec2 cssCentre(const Button* b) {
    return cssCentre(b ? b->gameObject()->getComponent<RectLayout>() : nullptr);
}

// The canvas's safe-area insets: top, right, bottom, left, in its pixels.
std::string safeInsets(const Canvas* c) {
    const Insets i = c ? c->safeInsets : Insets{};
    char buf[96];
    std::snprintf(buf, sizeof buf, "\"safeInsets\":[%.1f,%.1f,%.1f,%.1f],", i.top, i.right, i.bottom, i.left);
    return buf;
}

// x, y, w, h in CSS pixels; all -1 when not shown.
std::string cssBox(const char* name, const RectLayout* r) {
    Rect box{-1, -1, -1, -1};
    if (r && r->gameObject()->activeInHierarchy()) {
        const ScreenMetrics m = gWeb->window->metrics();
        box = {r->screenRect.x / m.scaleX(), r->screenRect.y / m.scaleY(), r->screenRect.w / m.scaleX(),
               r->screenRect.h / m.scaleY()};
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "\"%s\":[%.1f,%.1f,%.1f,%.1f],", name, box.x, box.y, box.w, box.h);
    return buf;
}

} // namespace
} // namespace vl

// The page's window into the game, for its test and its frame-cost readout: the
// stored records, the frame cost so far, and where the buttons are, in CSS pixels.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vl_web_status() {
    using namespace vl;
    if (!gWeb || !gWeb->game) return "{}";
    WebGame& w = *gWeb;
    const Game& g = *w.game;
    const KeyValueStore& p = *g.prefs;
    auto point = [](const char* name, Vec2 v) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "\"%s\":[%.1f,%.1f],", name, v.x, v.y);
        return std::string(buf);
    };
    // The smallest cost that 99% of the frames stay within.
    double p99 = 0;
    if (w.costFrames > 0) {
        const long long within = (w.costFrames * 99 + 99) / 100;
        long long seen = 0;
        for (std::size_t i = 0; i < w.costBins.size(); ++i) {
            seen += w.costBins[i];
            if (seen >= within) {
                p99 = double(i + 1) * WebGame::COST_STEP;
                break;
            }
        }
    }
    char buf[700];
    std::snprintf(buf, sizeof buf,
                  "\"frames\":%llu,\"matchesEnded\":%llu,\"lastScore\":%d,\"lastKill\":%d,\"lastSurvive\":%d,"
                  "\"bestScore\":%d,\"bestKill\":%d,\"totalKills\":%d,\"paused\":%s,\"frameMsAvg\":%.3f,"
                  "\"frameMsMax\":%.3f,\"frameMsP99\":%.3f,\"costFrames\":%lld,\"costSteps\":%lld,"
                  "\"stepsMsAvg\":%.3f,\"presentMsAvg\":%.3f,\"commits\":%llu",
                  static_cast<unsigned long long>(g.stats->frames),
                  static_cast<unsigned long long>(g.stats->matchesEnded), p.getInt(PrefKeys::LastScore),
                  p.getInt(PrefKeys::LastKill), p.getInt(PrefKeys::LastSurviveTime),
                  p.getInt(PrefKeys::BestScore), p.getInt(PrefKeys::BestKill),
                  p.getInt(PrefKeys::TotalKillCount), w.window->paused() ? "true" : "false",
                  w.costFrames ? w.costSum / double(w.costFrames) : 0.0, w.costMax, p99, w.costFrames,
                  w.costSteps, w.costFrames ? w.stepsSum / double(w.costFrames) : 0.0,
                  w.costFrames ? w.presentSum / double(w.costFrames) : 0.0,
                  static_cast<unsigned long long>(w.store ? w.store->commitCount() : 0));
    const HudControls* hud = g.refs.hudControls;
    const Knight* player = g.refs.player;
    const bool playing = player && player->gameObject()->activeInHierarchy();
    const Vec3 at = player ? player->gameObject()->position() : Vec3{};
    // The player's boost is the controller's, held as long as the button is.
    const bool boosting = g.refs.playerController && g.refs.playerController->boostButtonClicked;
    const ScreenMetrics m = w.window->metrics();
    const MatchWatch* watch = g.watching() ? g.watch() : nullptr;
    char more[320];
    std::snprintf(
        more, sizeof more,
        "\"playing\":%s,\"boosting\":%s,\"player\":[%.2f,%.2f],\"window\":[%d,%d],\"pixels\":[%d,%d],"
        "\"watching\":%s,\"watchSpeed\":%d,\"watchPaused\":%s,",
        playing ? "true" : "false", playing && boosting ? "true" : "false", at.x, at.y, m.windowW, m.windowH,
        m.pixelW, m.pixelH, watch ? "true" : "false", watch ? watch->speed : 0,
        watch && watch->paused ? "true" : "false");
    // WATCH on the death card after a death, else beside PLAY.
    const Button* watchButton =
        g.refs.watchDeathButton && g.refs.watchDeathButton->gameObject()->activeInHierarchy()
            ? g.refs.watchDeathButton
            : g.refs.watchButton;
    w.status =
        "{" + std::string(more) + point("play", cssCentre(g.refs.playButton)) +
        point("boost", cssCentre(hud ? hud->boostButton : nullptr)) +
        point("joystickZone", cssCentre(hud ? hud->zone : nullptr)) +
        point("biggerStart", cssCentre(g.refs.biggerStartButton)) +
        point("closeBigger", cssCentre(g.refs.closeBiggerButton)) +
        point("howToClose", cssCentre(g.refs.howToCloseButton)) +
        point("share", cssCentre(g.refs.shareButton)) + point("watch", cssCentre(watchButton)) +
        cssBox("shareBox",
               g.refs.shareButton ? g.refs.shareButton->gameObject()->getComponent<RectLayout>() : nullptr) +
        cssBox("boostBox", hud ? hud->boostButton : nullptr) + safeInsets(g.refs.canvas) +
        point("shareShot", cssCentre(g.refs.shareShotButton)) +
        point("nameField",
              cssCentre(g.refs.nameField ? g.refs.nameField->gameObject()->getComponent<RectLayout>()
                                         : nullptr)) +
        buf + "}";
    return w.status.c_str();
}

// What the page's input typed, as the desktop's keys would have: `erase` backspaces,
// then the text; -1 is Enter, -2 the input left (the edit ends where it stands).
extern "C" EMSCRIPTEN_KEEPALIVE void vl_web_type(int erase, const char* text) {
    using namespace vl;
    if (!gWeb || !gWeb->ui) return;
    auto key = [](SDL_Keycode k, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    if (erase == -1) {
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        return;
    }
    if (erase == -2) {
        if (gWeb->ui->focusedField()) gWeb->ui->focus(nullptr);
        return;
    }
    for (int i = 0; i < std::min(erase, 256); ++i)
        key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    // SDL's text events hold 31 bytes: the text goes in pieces cut between characters.
    const std::string_view t = text ? std::string_view(text).substr(0, 1024) : std::string_view();
    std::size_t at = 0;
    while (at < t.size()) {
        std::size_t n = std::min<std::size_t>(t.size() - at, sizeof(SDL_TextInputEvent::text) - 1);
        while (n > 0 && at + n < t.size() && (static_cast<unsigned char>(t[at + n]) & 0xC0) == 0x80)
            --n;
        if (n == 0) break;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, t.data() + at, n);
        SDL_PushEvent(&e);
        at += n;
    }
}

// The display's safe-area insets in CSS pixels, from the page each time they change
// (a turn, a resize); they may come before the game has started.
extern "C" EMSCRIPTEN_KEEPALIVE void vl_web_safe_area(float top, float right, float bottom, float left) {
    auto inset = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 10000.0f) : 0.0f; };
    vl::gSafeArea = {inset(top), inset(right), inset(bottom), inset(left)};
}

// The name field's text, for the page's test.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vl_web_name() {
    if (!vl::gWeb || !vl::gWeb->game || !vl::gWeb->game->refs.nameField) return "";
    return vl::gWeb->game->refs.nameField->text().c_str();
}

// The sound as the page's test reads it: whether the device is open (only after the
// first tap), paused with the app, and how many effects have started.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vl_web_sound() {
    using namespace vl;
    if (!gWeb || !gWeb->game || !gWeb->game->audio) return "{}";
    const GameAudio& a = *gWeb->game->audio;
    unsigned long long started = 0;
    for (int i = 0; i < CUE_COUNT; ++i)
        started += a.audio().started(a.clipOf(static_cast<Cue>(i)));
    static char buf[160];
    std::snprintf(buf, sizeof buf, "{\"open\":%s,\"paused\":%s,\"on\":%s,\"started\":%llu}",
                  a.audio().silent() ? "false" : "true", a.audio().paused() ? "true" : "false",
                  a.choice().sound ? "true" : "false", started);
    return buf;
}

// Starts the frame-cost average afresh (the test measures a match, not the loading).
extern "C" EMSCRIPTEN_KEEPALIVE void vl_web_reset_frame_cost() {
    if (!vl::gWeb) return;
    vl::gWeb->costSum = vl::gWeb->costMax = 0;
    vl::gWeb->costFrames = vl::gWeb->costSteps = 0;
    vl::gWeb->stepsSum = vl::gWeb->presentSum = 0;
    vl::gWeb->costBins.fill(0);
}

// The cross-promotion as the page's test reads it: whether a promotion arrived, the name
// its button shows, the button's centre in CSS pixels while it is on the screen, and the
// browser requests still under way.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vl_web_promotion() {
    using namespace vl;
    if (!gWeb || !gWeb->game) return "{}";
    const CrossPromotionButton* b = gWeb->game->refs.crossPromotionButton;
    const RectLayout* r = b ? b->gameObject()->getComponent<RectLayout>() : nullptr;
    const bool onScreen = r && r->gameObject()->activeInHierarchy() && r->screenRect.x >= 0;
    const Vec2 at = onScreen ? cssCentre(r) : Vec2{-1, -1};
    static std::string text;
    text = nlohmann::json{{"loaded", CrossPromotionHandler::CrosspromoLoaded()},
                          {"name", b && b->appName ? b->appName->text : std::string()},
                          {"button", {at.x, at.y}},
                          {"requests", Services::http() ? Services::http()->running() : 0}}
               .dump();
    return text.c_str();
}

int main(int argc, char** argv) {
    using namespace vl;
    // The page passes its address's parameters as arguments: ?autopilot has the game
    // play itself (to reach a game over in a test; ?autopilot=N: N matches, then it stops
    // on the records screen), ?seed=N picks the match.
    bool autopilot = false;
    int matches = -1;
    std::uint64_t seed = static_cast<std::uint64_t>(emscripten_get_now() * 1000.0) ^ 0x9e3779b97f4a7c15ull;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--autopilot") == 0) autopilot = true;
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        if (std::strcmp(argv[i], "--matches") == 0 && i + 1 < argc) matches = std::atoi(argv[++i]);
    }

    gWeb = new WebGame(); // lives as long as the page: the main loop never returns
    WebGame& w = *gWeb;
    std::shared_ptr<DataFolder> folder;
    std::string error;
    if (claimDataFolder(DATA_DIR, folder, error) != 0) {
        std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return 1;
    }
    WindowConfig config;
    // The canvas's CSS fills the page; SDL takes its size from there.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    config.width = std::max(320, static_cast<int>(cssW));
    config.height = std::max(240, static_cast<int>(cssH));
    w.window = std::make_unique<Window>(config);
    if (!w.window->ok()) {
        std::fprintf(stderr, "vorlance: no canvas to draw on (%s)\n", w.window->error().c_str());
        return 1;
    }
    GameOptions opt;
    opt.assetsDir = ASSETS_DIR;
    opt.dataDir = DATA_DIR;
    opt.folder = folder;
    opt.settingsDir = SETTINGS_DIR;
    opt.seed = seed;
    opt.renderer = w.window->renderer();
    opt.audio = GameAudio::Start::AfterFirstTap; // browsers start a page's sound only from a tap
    vl_web_audio_helpers();
    w.game = Game::create(opt, error);
    if (!w.game) {
        std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return 1;
    }
    w.store = dynamic_cast<SqliteStore*>(w.game->prefs.get());
    w.savedCommits = w.store ? w.store->commitCount() : 0;
    Services::setUrlOpener(&w.opener);
    Services::setShareSheet(&w.shareSheet);
    w.ui = std::make_unique<UISystem>(*w.game->scene, *w.game->render);
    w.router = std::make_unique<SdlInput>(Input::get(), w.ui.get());
    w.window->attachScene(w.game->scene.get());
    if (autopilot) {
        // Its presses go through the match's recorder, as a player's do, so its matches
        // can be watched and replayed; ?autopilot=N leaves the records screen alone after N.
        addAutopilot(*w.game, seed * 7919u + 17u, matches > 0 ? matches : -1);
    }
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    SDL_AddEventWatch(onAppEvent, nullptr);
    syncIfWritten(true); // the session count and the first-launch values of start-up
    w.lastFrame = emscripten_get_now();
    // 0: the browser's animation frame sets the pace.
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}

#endif
