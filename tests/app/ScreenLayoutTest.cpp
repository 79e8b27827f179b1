// Every screen of the game laid out by the UI system at the sizes a player meets, held
// upright and sideways, with and without a notch: each button large enough for a
// thumb, each text large enough to read and fitting its place, nothing cut by the
// screen's edge or lying in the display's unsafe parts, no two buttons over each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/WatchControls.h"
#include "hud/AdCard.h"
#include "hud/DeathCard.h"
#include "hud/KillFeed.h"
#include "hud/LeaderboardScreen.h"
#include "hud/Minimap.h"
#include "hud/Toast.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/render/Painter.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "services/CrossPromotionButton.h"
#include "tests/support/GameLaunch.h"

using namespace vl;

namespace {

// The rules, in points (CSS pixels on a page; window points on the desktop).
constexpr float LEAST_BUTTON = 48;      // a button's shorter side
constexpr float LEAST_TEXT = 12;        // a text's size
constexpr float LEAST_BOOST = 72;       // the boost button's side
constexpr float LEAST_STICK_ZONE = 150; // the joystick's touch zone's shorter side
constexpr float EDGE_MARGIN = 6;        // from the safe part's edges

struct ScreenSize {
    const char* what;
    int w, h;      // points
    float density; // pixels a point
    Insets insets; // points
};

const ScreenSize SIZES[] = {
    {"desktop", 1280, 720, 1, {}},
    {"tablet", 1024, 768, 1, {}},
    {"phone sideways", 844, 390, 1, {}},
    {"phone upright", 390, 844, 1, {}},
    {"small phone upright", 360, 640, 1, {}},
    {"phone upright at 3x", 390, 844, 3, {}},
    {"notched phone upright", 390, 844, 3, {47, 0, 34, 0}},
    {"notched phone sideways", 844, 390, 3, {0, 47, 21, 47}},
};

struct Laid {
    const GameObject* object;
    Rect rect; // points
    bool drawn, button, text;
};

struct Screens {
    std::unique_ptr<Game> game;
    std::unique_ptr<UISystem> ui;
    GameManager* gm = nullptr;
    ScreenSize size{};

    Screens() {
        game = test::launchGame(5);
        ui = std::make_unique<UISystem>(*game->scene, *game->render);
        gm = GameManager::Instance;
        step();
    }
    ~Screens() {
        ui.reset();
        game.reset();
        Input::get().reset();
    }
    const GameSceneRefs& refs() const { return game->refs; }
    void step() {
        Input::get().beginFrame();
        game->step(1.0f / 60);
    }
    void resize(const ScreenSize& s) {
        size = s;
        const float d = s.density;
        game->render->setScreenSize(int(float(s.w) * d), int(float(s.h) * d));
        refs().canvas->safeInsets = {s.insets.top * d, s.insets.right * d, s.insets.bottom * d,
                                     s.insets.left * d};
        ui->layoutNow(); // as every frame's drawing does, at the screen's size then
    }
    [[nodiscard]] float scale() const { return refs().canvas->scaleFactor(game->render->screenSize()); }
    [[nodiscard]] Rect points(const Rect& r) const {
        const float d = size.density;
        return {r.x / d, r.y / d, r.w / d, r.h / d};
    }

    // Everything drawn or pressed under `top`, as the last layout pass placed it.
    std::vector<Laid> laidOut(const GameObject* top) const {
        std::vector<Laid> out;
        std::function<void(const GameObject*)> walk = [&](const GameObject* o) {
            if (!o->activeInHierarchy()) return;
            if (const auto* r = o->getComponent<RectLayout>()) {
                const auto* img = o->getComponent<UIImage>();
                const auto* txt = o->getComponent<UIText>();
                const bool button = o->getComponent<Button>() || o->getComponent<InputField>() ||
                                    o->getComponent<BoostButtonControl>();
                const bool drawn = (img && img->color.a > 0.01f) || (txt && !txt->text.empty());
                out.push_back({o, points(r->screenRect), drawn, button, txt && !txt->text.empty()});
            }
            for (size_t i = 0; i < o->childCount(); ++i)
                walk(o->child(i));
        };
        walk(top);
        return out;
    }
};

std::string nameOf(const GameObject* o) {
    std::string path = o->name();
    for (const GameObject* p = o->parent(); p && p->parent(); p = p->parent())
        path = p->name() + "/" + path;
    return path;
}

bool overlap(const Rect& a, const Rect& b) {
    const float e = 0.5f; // shared borders are not an overlap
    return a.x + e < b.x + b.w && b.x + e < a.x + a.w && a.y + e < b.y + b.h && b.y + e < a.y + a.h;
}

// The rules for everything under `top`.
void expectPlayable(Screens& s, const GameObject* top, const char* screen) {
    SCOPED_TRACE(std::string(screen) + " at " + s.size.what);
    const ScreenSize& z = s.size;
    const Rect safe{z.insets.left + EDGE_MARGIN, z.insets.top + EDGE_MARGIN,
                    float(z.w) - z.insets.left - z.insets.right - 2 * EDGE_MARGIN,
                    float(z.h) - z.insets.top - z.insets.bottom - 2 * EDGE_MARGIN};
    const float pointScale = s.scale() / z.density; // points a reference unit
    const std::vector<Laid> laid = s.laidOut(top);
    std::vector<const Laid*> buttons;
    std::vector<std::pair<const Laid*, Rect>> texts; // and where their glyphs lie
    for (const Laid& l : laid) {
        const Rect& r = l.rect;
        const bool offScreen = r.x >= float(z.w) || r.y >= float(z.h) || r.x + r.w <= 0 || r.y + r.h <= 0;
        const bool wholeScreen = r.x <= 0 && r.y <= 0 && r.x + r.w >= float(z.w) && r.y + r.h >= float(z.h);
        if (!l.drawn || offScreen || wholeScreen) continue; // a veil, or waiting out of sight
        const std::string name = nameOf(l.object);
        EXPECT_TRUE(r.x >= safe.x - 0.01f && r.y >= safe.y - 0.01f && r.x + r.w <= safe.x + safe.w + 0.01f &&
                    r.y + r.h <= safe.y + safe.h + 0.01f)
            << name << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h << " leaves the safe part";
        if (l.button) {
            EXPECT_GE(std::min(r.w, r.h), LEAST_BUTTON) << name;
            buttons.push_back(&l);
        }
        if (l.text) {
            const auto* t = l.object->getComponent<UIText>();
            Painter& painter = s.game->render->painter();
            // A caption that shrinks to fit is judged at the size it is drawn, clear of a pill's ends.
            float factor = 1;
            if (t->shrinkToFit) {
                const float room = (r.w - UISystem::fitAllowance(r)) * z.density;
                const float width = painter.measureText(t->text, t->fontSize * s.scale(), t->bold).x;
                if (width > room) factor = room / width;
            }
            EXPECT_GE(t->fontSize * factor * pointScale, LEAST_TEXT) << name << " \"" << t->text << "\"";
            const float px = t->fontSize * factor * s.scale();
            std::array<std::string_view, UISystem::MAX_LINES> lines{t->text};
            const int count =
                t->wrap ? UISystem::wrapLines(painter, t->text, px, t->bold, r.w * z.density, lines) : 1;
            for (int i = 0; i < count; ++i)
                EXPECT_LE(painter.measureText(lines[size_t(i)], px, t->bold).x / z.density, r.w + 1)
                    << name << " \"" << t->text << "\" is cut (" << r.w / pointScale
                    << " reference units wide)";
            EXPECT_LE(float(count - 1) * UISystem::LINE_SPACING * px / z.density + px / z.density, r.h + 1)
                << name << " \"" << t->text << "\" runs out of its rect";
            float widest = 0;
            for (int i = 0; i < count; ++i)
                widest = std::max(widest, painter.measureText(lines[size_t(i)], px, t->bold).x / z.density);
            const float tall = (float(count - 1) * UISystem::LINE_SPACING + 1) * px / z.density;
            const float x = t->align == UIText::Align::Left     ? r.x
                            : t->align == UIText::Align::Center ? r.x + (r.w - widest) * 0.5f
                                                                : r.x + r.w - widest;
            texts.push_back({&l, {x, r.y + (r.h - tall) * 0.5f, widest, tall}});
        }
    }
    // The screen's cards and panels, and what its bare containers hold, side by side.
    std::vector<Rect> blocks;
    std::vector<const GameObject*> blockObjects;
    auto onScreen = [&](const Rect& r) {
        return r.x + r.w > 0 && r.x < float(z.w) && !(r.w >= float(z.w) && r.h >= float(z.h));
    };
    // A bare container is the box round what it draws.
    auto box = [&](const GameObject* o, Rect& out) {
        bool any = false;
        for (const Laid& l : laid) {
            bool under = false;
            for (const GameObject* p = l.object; p && !under; p = p->parent())
                under = p == o;
            if (!under || !l.drawn || !onScreen(l.rect)) continue;
            if (!any) {
                out = l.rect;
            } else {
                const float x0 = std::min(out.x, l.rect.x), y0 = std::min(out.y, l.rect.y);
                const float x1 = std::max(out.x + out.w, l.rect.x + l.rect.w);
                const float y1 = std::max(out.y + out.h, l.rect.y + l.rect.h);
                out = {x0, y0, x1 - x0, y1 - y0};
            }
            any = true;
        }
        return any;
    };
    // Each of the screen's parts: a card or panel, or the box round a bare container
    // (the boost button's rings, the joystick's base and stick). The HUD's own parts hang
    // from the screen's safe part, a bare container of containers.
    std::function<void(const GameObject*)> parts = [&](const GameObject* o) {
        for (size_t i = 0; i < o->childCount(); ++i) {
            const GameObject* c = o->child(i);
            if (!c->activeInHierarchy()) continue;
            const auto* r = c->getComponent<RectLayout>();
            if (r && r->inSafeArea && !c->getComponent<UIImage>() && r->anchorMin.x == 0 &&
                r->anchorMax.x == 1) {
                parts(c);
                continue;
            }
            Rect b;
            if (box(c, b)) {
                blocks.push_back(b);
                blockObjects.push_back(c);
            }
        }
    };
    parts(top);
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_FALSE(overlap(blocks[i], blocks[j]))
                << nameOf(blockObjects[i]) << " and " << nameOf(blockObjects[j]) << " lie over each other";
    // No text runs under a button it is not on.
    for (const auto& [text, glyphs] : texts)
        for (const Laid* b : buttons) {
            bool on = false;
            for (const GameObject* p = text->object; p && !on; p = p->parent())
                on = p == b->object;
            EXPECT_TRUE(on || !overlap(glyphs, b->rect))
                << nameOf(text->object) << " runs under " << nameOf(b->object);
        }
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(overlap(buttons[i]->rect, buttons[j]->rect))
                << nameOf(buttons[i]->object) << " and " << nameOf(buttons[j]->object) << " overlap";
}

// One state of the screens: what is shown, and the object whose children are judged.
struct State {
    const char* name;
    std::function<GameObject*(Screens&)> show;
};

void hideAll(Screens& s) {
    GameManager* gm = s.gm;
    for (GameObject* o : {gm->inGameScene, gm->deadScene, gm->settingsScene, gm->tutorialScene,
                          gm->screenShotPopUp, s.refs().rankings->panel, s.refs().adCard->gameObject(),
                          s.refs().watchScreen, s.refs().toast->gameObject()})
        o->setActive(false);
    placePlayRow(s.refs(), s.game->config.style, false);
}

// A match watched again: its HUD under the bar, or the veil while it catches up.
GameObject* watching(Screens& s, bool catchingUp) {
    s.gm->inGameScene->setActive(true);
    s.gm->leaderboardPlayerArea->setActive(true);
    WatchState state;
    state.watching = true;
    state.catchingUp = catchingUp;
    state.progress = 0.42f;
    showWatchControls(s.refs(), s.game->config.style, state);
    return s.refs().canvas->gameObject();
}

GameObject* records(Screens& s, bool afterDeath) {
    GameManager* gm = s.gm;
    gm->deadScene->setActive(true);
    gm->startBiggerArea->setActive(afterDeath);
    gm->defaultPlayButton->setActive(!afterDeath);
    s.refs().deathCard->card->setActive(afterDeath);
    offerWatchOnDeathCard(s.refs(), afterDeath);
    if (CrossPromotionButton* promo = s.refs().crossPromotionButton; promo && promo->buttonRect) {
        promo->buttonRect->anchoredPosition.x = afterDeath ? promo->shownX() : -1000;
        promo->appName->text = "Orbit";
    }
    return gm->deadScene;
}

const State STATES[] = {
    {"records screen", [](Screens& s) { return records(s, false); }},
    {"records screen with a match to watch",
     [](Screens& s) {
         GameObject* top = records(s, false);
         placePlayRow(s.refs(), s.game->config.style, true);
         return top;
     }},
    {"a match watched again", [](Screens& s) { return watching(s, false); }},
    {"a match watched again catching up", [](Screens& s) { return watching(s, true); }},
    {"death card and cross-promotion", [](Screens& s) { return records(s, true); }},
    {"settings",
     [](Screens& s) {
         records(s, false);
         s.gm->settingsScene->setActive(true);
         return s.gm->settingsScene;
     }},
    {"how to play",
     [](Screens& s) {
         records(s, false);
         s.gm->tutorialScene->setActive(true);
         return s.gm->tutorialScene;
     }},
    {"rankings",
     [](Screens& s) {
         records(s, false);
         s.refs().rankings->panel->setActive(true);
         return s.refs().rankings->panel;
     }},
    {"screenshot popup",
     [](Screens& s) {
         records(s, true);
         s.gm->screenShotPopUp->setActive(true);
         return s.gm->screenShotPopUp;
     }},
    {"advertisement",
     [](Screens& s) {
         s.refs().adCard->gameObject()->setActive(true);
         return s.refs().adCard->gameObject();
     }},
    {"in-game HUD",
     [](Screens& s) {
         s.gm->inGameScene->setActive(true);
         s.gm->leaderboardPlayerArea->setActive(true);
         return s.gm->inGameScene;
     }},
};

} // namespace

TEST(ScreenLayout, EveryScreenPlaysAtEverySizeHeldEitherWay) {
    Screens s;
    for (const ScreenSize& size : SIZES) {
        for (const State& state : STATES) {
            hideAll(s);
            GameObject* top = state.show(s);
            s.resize(size);
            expectPlayable(s, top, state.name);
        }
        // The controls under the thumbs.
        hideAll(s);
        STATES[std::size(STATES) - 1].show(s);
        s.resize(size);
        const Rect boost = s.points(s.gm->boostButton->gameObject()->getComponent<RectLayout>()->screenRect);
        const Rect zone = s.points(s.gm->joyStick->gameObject()->getComponent<RectLayout>()->screenRect);
        const Rect base =
            s.points(s.gm->joyStick->gameObject()->child(0)->getComponent<RectLayout>()->screenRect);
        EXPECT_GE(std::min(boost.w, boost.h), LEAST_BOOST) << size.what;
        EXPECT_GE(std::min(zone.w, zone.h), LEAST_STICK_ZONE) << size.what;
        EXPECT_GE(std::min(base.w, base.h), LEAST_BOOST) << size.what;
        EXPECT_FALSE(overlap(base, boost)) << size.what;
        // A message said in a match (the head start) and the kill feed's lines keep clear
        // of the panels and of the thumbs' controls.
        auto rectOf = [&s](const GameObject* o) {
            return s.points(o->getComponent<RectLayout>()->screenRect);
        };
        s.refs().toast->say("+300 head start");
        s.step();
        const Rect toastInMatch = s.points(s.refs().toast->layout->screenRect);
        const Rect board = rectOf(s.gm->leaderBoard), map = rectOf(s.refs().minimap->map);
        for (const Rect& r : {board, map, boost, base})
            EXPECT_FALSE(overlap(toastInMatch, r))
                << size.what << ": the toast in a match over a panel or control " << toastInMatch.x << ","
                << toastInMatch.y << " " << toastInMatch.w << "x" << toastInMatch.h << " vs " << r.x << ","
                << r.y << " " << r.w << "x" << r.h;
        for (const UIText* line : s.refs().killFeed->lines) {
            const Rect l = rectOf(line->gameObject());
            EXPECT_FALSE(overlap(l, board) || overlap(l, map))
                << size.what << ": the kill feed under a panel";
        }

        // The longest message the page's SHARE says keeps clear of the records screen's
        // buttons, on the screen: upright (the records card stands at the foot) and
        // sideways (the card's buttons along its foot, the death card beside it).
        hideAll(s);
        GameObject* top = records(s, true);
        s.refs().toast->say("No share sheet: downloaded as \"shared img.png\"");
        s.resize(size);
        s.step();
        const Rect toast = s.points(s.refs().toast->layout->screenRect);
        EXPECT_GE(toast.x, 0) << size.what;
        EXPECT_LE(toast.x + toast.w, float(size.w)) << size.what;
        for (const Laid& l : s.laidOut(top))
            EXPECT_TRUE(!l.button || !overlap(toast, l.rect))
                << size.what << ": the toast over " << nameOf(l.object);
        if (CrossPromotionButton* promo = s.refs().crossPromotionButton; promo && promo->buttonRect)
            EXPECT_FALSE(overlap(toast, s.points(promo->buttonRect->screenRect)))
                << size.what << ": the toast over the cross-promotion";
    }
}
