#include "app/SceneBuilder.h"

#include "app/ArenaWall.h"
#include "app/CameraFollow.h"
#include "app/ControlBinding.h"
#include "app/LeaderboardScreen.h"
#include "app/MenuShortcuts.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "fighters/BoostPiece.h"
#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/Scene.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"
#include "services/CaptureScreenshot.h"
#include "services/SocialPlatformsManager.h"
#include "steering/Brain.h"
#include "steering/PlayerController.h"
#include "widgets/ButtonAnim.h"
#include "widgets/ColorSelector.h"
#include "widgets/UIButtonInputer.h"

namespace vl {

namespace {

// Palette of the screens.
constexpr Color kCard{0.09f, 0.12f, 0.17f, 0.94f};
constexpr Color kVeil{0.03f, 0.04f, 0.07f, 0.55f};
constexpr Color kPopupVeil{0.02f, 0.03f, 0.05f, 0.8f};
constexpr Color kCardSolid{0.10f, 0.13f, 0.18f, 1};
constexpr Color kAccent{0.96f, 0.78f, 0.18f, 1};
constexpr Color kAccentDark{0.20f, 0.55f, 0.85f, 1};
constexpr Color kMuted{0.70f, 0.75f, 0.82f, 1};
constexpr Color kPanel{0.06f, 0.08f, 0.12f, 0.82f};

GameObject* child(Scene& s, const char* name, GameObject* parent) { return s.createObject(name, parent); }

// A UI element: anchored at `anchor` of its parent, pivot, position and size in
// reference pixels.
GameObject* ui(Scene& s, const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
    GameObject* o = s.createObject(name, parent);
    auto* r = o->addComponent<RectLayout>();
    r->anchorMin = anchor;
    r->anchorMax = anchor;
    r->pivot = pivot;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return o;
}

GameObject* stretch(Scene& s, const char* name, GameObject* parent) {
    GameObject* o = s.createObject(name, parent);
    auto* r = o->addComponent<RectLayout>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    return o;
}

UIImage* image(GameObject* o, Color c, UIImage::Style style = UIImage::Style::RoundedRect,
               float radius = 14) {
    auto* img = o->addComponent<UIImage>();
    img->color = c;
    img->style = style;
    img->cornerRadius = radius;
    return img;
}

UIText* text(Scene& s, const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size,
             const char* content, float fontSize, bool bold, UIText::Align align,
             Color color = Color::white()) {
    GameObject* o = ui(s, name, parent, anchor, pivot, pos, size);
    auto* t = o->addComponent<UIText>();
    t->text = content;
    t->fontSize = fontSize;
    t->bold = bold;
    t->align = align;
    t->color = color;
    return t;
}

Button* button(Scene& s, const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size,
               const char* label, float fontSize, Color fill, Color labelColor = Color::white()) {
    GameObject* o = ui(s, name, parent, anchor, pivot, pos, size);
    image(o, fill, UIImage::Style::Pill);
    auto* b = o->addComponent<Button>();
    if (label && *label) {
        text(s, "Label", o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size, label, fontSize, true,
             UIText::Align::Center, labelColor);
    }
    return b;
}

Sprite* sprite(GameObject* o, Shape shape, Vec2 size, const char* layer, int order = 0,
               Vec2 offset = {0, 0}) {
    auto* sp = o->addComponent<Sprite>();
    sp->shape = shape;
    sp->size = size;
    sp->offset = offset;
    sp->setSortingLayer(layer);
    sp->sortingOrder = order;
    return sp;
}

GameObject* buildKnight(Scene& s, const char* name, bool isPlayer, const SceneConfig& cfg) {
    GameObject* root = s.createObject(name);
    root->setTag("Knight");
    root->setActive(false);
    auto* rb = root->addComponent<Rigidbody2D>();
    rb->linearDamping = 0;
    auto* hit = root->addComponent<BoxCollider2D>();
    hit->size = {0.9f, 0.9f};

    GameObject* body = child(s, "body", root);
    GameObject* spear = child(s, "Spear", body);
    spear->setTag("Spear");
    spear->localPosition = {-0.25f, -0.55f, 0};
    sprite(spear, Shape::Lance, {2.0f, 0.72f}, "Knights", 0, {-1.0f, 0});
    auto* tip = spear->addComponent<BoxCollider2D>();
    tip->size = {0.55f, 0.32f};
    tip->offset = {-1.7f, 0};
    spear->localScale = {cfg.initialSpearSize, 1, 1};

    GameObject* spearGlow = child(s, "SpearGlow", spear);
    sprite(spearGlow, Shape::Glow, {2.3f, 0.9f}, "Knights", -1, {-0.95f, 0});
    spearGlow->setActive(false);

    GameObject* hand = child(s, "Hand", body);
    hand->localPosition = {-0.25f, -0.55f, 0};
    sprite(hand, Shape::Hand, {0.42f, 0.42f}, "Knights", 2);
    GameObject* handGlow = child(s, "HandGlow", hand);
    sprite(handGlow, Shape::Glow, {1.0f, 1.0f}, "Knights", 1);
    handGlow->setActive(false);

    GameObject* arrow = nullptr;
    if (isPlayer) {
        arrow = child(s, "Arrow", body);
        arrow->localPosition = {-1.88f, 0, 0};
        sprite(arrow, Shape::Arrow, {0.7f, 0.6f}, "Effects");
        arrow->setActive(false);
    }

    GameObject* head = child(s, "Head", root);
    auto* headAnim = head->addComponent<Skeleton>();
    headAnim->radius = 0.6f;
    headAnim->slots = {{"guy", Color::white()}, {"crown", Color{1, 0.84f, 0.2f, 0}}};
    headAnim->setSortingLayer("Knights");
    headAnim->sortingOrder = 1;

    GameObject* shadow = child(s, "Shadow", root);
    shadow->localPosition = {0.12f, -0.22f, 0};
    auto* shadowAnim = shadow->addComponent<Skeleton>();
    shadowAnim->isShadow = true;
    shadowAnim->radius = 0.66f;
    shadowAnim->setSortingLayer("Default");
    shadowAnim->sortingOrder = 0;

    GameObject* trailObj = child(s, "Trail", root);
    auto* trail = trailObj->addComponent<Trail>();
    trail->width = 0.55f;

    GameObject* nameObj = child(s, "Name", root);
    nameObj->localPosition = {0, 1.25f, 0};
    auto* label = nameObj->addComponent<TextLabel>();
    label->height = 0.62f;

    GameObject* dieEffect = child(s, "dieEffect", root);
    sprite(dieEffect, Shape::Ring, {3.2f, 3.2f}, "Effects");
    dieEffect->setActive(false);

    auto* k = root->addComponent<Knight>();
    k->playerName = label;
    k->dieEffect = dieEffect;
    k->hand = hand;
    k->handGlow = handGlow;
    k->spearGlow = spearGlow;
    k->headAnim = headAnim;
    k->shadowAnim = shadowAnim;
    k->body = body;
    k->spear = spear;
    k->boostTrail = trail;
    k->nameColor = Color::white();
    root->addComponent<CollisionManager>();
    if (!isPlayer) {
        auto* brain = root->addComponent<Brain>();
        brain->movementDecisionRate = cfg.movementDecisionRate;
        brain->difficulty = cfg.difficulty;
    }
    (void)arrow;
    return root;
}

GameObject* buildPiece(Scene& s, const SceneConfig& cfg) {
    GameObject* p = s.createObject("BoostPiece");
    p->setTag("BoostPiece");
    p->setActive(false);
    sprite(p, Shape::Dot, {0.5f, 0.5f}, "Pieces");
    auto* col = p->addComponent<BoxCollider2D>();
    col->size = {0.6f, 0.6f};
    auto* rb = p->addComponent<Rigidbody2D>();
    rb->linearDamping = cfg.pieceDamping;
    p->addComponent<BoostPiece>();
    return p;
}

} // namespace

GameSceneRefs buildGameScene(Scene& s, const SceneConfig& cfg, const std::string& nickNames) {
    GameSceneRefs refs;

    // Match flow first: the knights' enable steps read the match manager.
    GameObject* gmObj = s.createObject("GameManager");
    auto* gm = gmObj->addComponent<GameManager>();
    refs.gameManager = gm;
    gm->arena = Arena{cfg.minX, cfg.maxX, cfg.minY, cfg.maxY};
    gm->initialMoveSpeed = cfg.initialMoveSpeed;
    gm->initialSpearSize = cfg.initialSpearSize;
    gm->initialRotateSpeed = cfg.initialRotateSpeed;
    gm->maxSpearSize = cfg.maxSpearSize;
    gm->moveSpeedDivider = cfg.moveSpeedDivider;
    gm->rotateSpeedDivider = cfg.rotateSpeedDivider;
    gm->controllerType = cfg.controllerType;
    gm->colorList = cfg.colors;
    gm->nickNamesText = nickNames;

    // Templates, inactive: the pools copy them.
    refs.knightTemplate = buildKnight(s, "Knight", false, cfg);
    refs.pieceTemplate = buildPiece(s, cfg);

    GameObject* poolObj = s.createObject("PoolManager");
    auto* pm = poolObj->addComponent<PoolManager>();
    refs.poolManager = pm;
    PoolManager::ObjectPool knights;
    knights.prefab = refs.knightTemplate;
    knights.maximumInstances = cfg.knightPoolSize;
    knights.poolName = "Knight";
    PoolManager::ObjectPool pieces;
    pieces.prefab = refs.pieceTemplate;
    pieces.maximumInstances = cfg.piecePoolSize;
    pieces.poolName = "BoostPiece";
    pm->pools = {knights, pieces};

    refs.aiManager = s.createObject("AIManager")->addComponent<AIManager>();
    refs.social = s.createObject("SocialPlatformsManager")->addComponent<SocialPlatformsManager>();

    // Camera.
    GameObject* camObj = s.createObject("Main Camera");
    auto* cam = camObj->addComponent<Camera>();
    cam->orthographicSize = cfg.initialZoomFactor;
    refs.camera = cam;
    auto* follow = camObj->addComponent<CameraFollow>();
    follow->arenaMin = {cfg.minX, cfg.minY};
    follow->arenaMax = {cfg.maxX, cfg.maxY};
    refs.cameraFollow = follow;

    // The player's knight, inactive until a match starts.
    GameObject* playerObj = buildKnight(s, "Player", true, cfg);
    auto* player = playerObj->getComponent<Knight>();
    auto* pc = playerObj->addComponent<PlayerController>();
    pc->gameCamera = cam;
    pc->initialZoomFactor = cfg.initialZoomFactor;
    pc->playerKnight = player;
    pc->controllerArrow = playerObj->findChild("Arrow");
    refs.player = player;
    refs.playerController = pc;
    follow->target = playerObj;
    auto* wall = s.createObject("ArenaWall")->addComponent<ArenaWall>();
    wall->fighter = playerObj;
    wall->arena = gm->arena;
    gm->player = player;
    gm->playerController = pc;

    // User interface.
    GameObject* canvasObj = s.createObject("Canvas");
    auto* canvasRect = canvasObj->addComponent<RectLayout>();
    canvasRect->anchorMin = {0, 0};
    canvasRect->anchorMax = {1, 1};
    canvasRect->sizeDelta = {0, 0};
    refs.canvas = canvasObj->addComponent<Canvas>();
    refs.canvas->referenceResolution = {1280, 720};
    refs.canvas->matchWidthOrHeight = 1.0f;
    auto* capture = s.createObject("CaptureScreenshot")->addComponent<CaptureScreenshot>();
    capture->cs = refs.canvas;
    capture->iconTexture = CaptureScreenshot::drawLogo(160, 64);
    capture->paddingX = 24;
    capture->paddingY = 24;
    refs.capture = capture;
    auto* events = s.createObject("EventSystem")->addComponent<EventSystem>();
    gm->eventSystem = events;

    const Vec2 C{0.5f, 0.5f};
    // --- In-game screen ---------------------------------------------------------
    GameObject* inGame = stretch(s, "InGameScene", canvasObj);
    gm->inGameScene = inGame;

    GameObject* stats = ui(s, "Stats", inGame, {0, 1}, {0, 1}, {24, -20}, {250, 132});
    image(stats, kPanel);
    const char* statNames[] = {"SCORE", "KILLS", "TIME"};
    UIText* statValues[3];
    for (int i = 0; i < 3; ++i) {
        float y = -16.0f - i * 38.0f;
        text(s, "Caption", stats, {0, 1}, {0, 1}, {18, y}, {110, 34}, statNames[i], 20, false,
             UIText::Align::Left, kMuted);
        statValues[i] =
            text(s, "Value", stats, {1, 1}, {1, 1}, {-18, y}, {120, 34}, "0", 24, true, UIText::Align::Right);
    }
    gm->playerScoreText = statValues[0];
    gm->playerKillText = statValues[1];
    gm->playerSurviveTimeText = statValues[2];
    statValues[2]->text = "0 s";

    GameObject* board = ui(s, "LeaderBoard", inGame, {1, 1}, {1, 1}, {-24, -20}, {300, 236});
    image(board, kPanel);
    gm->leaderBoard = board;
    for (int i = 0; i < 5; ++i) {
        float y = -14.0f - i * 36.0f;
        auto* nameText =
            text(s, "Row", board, {0, 1}, {0, 1}, {16, y}, {210, 34}, "", 22, true, UIText::Align::Left);
        text(s, "Score", nameText->gameObject(), {1, 0.5f}, {0, 0.5f}, {0, 0}, {60, 34}, "0", 22, true,
             UIText::Align::Right);
    }
    // The sixth child: the player's own row, shown when below fifth place.
    GameObject* playerRow = ui(s, "PlayerRow", board, {0, 1}, {0, 1}, {0, -196}, {300, 36});
    image(playerRow, Color{0.96f, 0.97f, 0.02f, 0.14f}, UIImage::Style::RoundedRect, 10);
    auto* prName = text(s, "Name", playerRow, {0, 0.5f}, {0, 0.5f}, {16, 0}, {210, 34}, "", 22, true,
                        UIText::Align::Left, Color{0.95686275f, 0.96862745f, 0.015686275f, 1});
    auto* prScore = text(s, "Score", playerRow, {1, 0.5f}, {1, 0.5f}, {-16, 0}, {60, 34}, "0", 22, true,
                         UIText::Align::Right, Color{0.95686275f, 0.96862745f, 0.015686275f, 1});
    gm->leaderboardPlayerArea = playerRow;
    gm->leaderBoardPlayerNameText = prName;
    gm->leaderBoardPlayerScoreText = prScore;
    playerRow->setActive(false);

    // Joystick: the base, then the stick (the game sets the stick's anchored position).
    // The joystick's touch zone is the lower left of the screen: the base comes to
    // wherever the thumb lands there, and rests at the corner.
    GameObject* joyObj = s.createObject("Joystick", inGame);
    auto* zone = joyObj->addComponent<RectLayout>();
    zone->anchorMin = {0, 0};
    zone->anchorMax = {0.45f, 0.75f};
    zone->sizeDelta = {0, 0};
    auto* joy = joyObj->addComponent<Joystick>();
    GameObject* joyBase = ui(s, "Base", joyObj, {0, 0}, C, {170, 150}, {220, 220});
    image(joyBase, Color{1, 1, 1, 0.10f}, UIImage::Style::Circle);
    GameObject* joyStick = ui(s, "Stick", joyObj, {0, 0}, C, {170, 150}, {96, 96});
    image(joyStick, Color{1, 1, 1, 0.32f}, UIImage::Style::Circle);
    gm->joyStick = joy;

    GameObject* boostObj = ui(s, "BoostButton", inGame, {1, 0}, C, {-150, 140}, {150, 150});
    auto* boostCtl = boostObj->addComponent<BoostButtonControl>();
    GameObject* speedImg = ui(s, "SpeedImage", boostObj, C, C, {0, 0}, {150, 150});
    auto* speedImage = image(speedImg, Color{1, 1, 1, 1}, UIImage::Style::Ring);
    GameObject* speedHover = ui(s, "SpeedHoverImage", boostObj, C, C, {0, 0}, {160, 160});
    auto* speedHoverImage = image(speedHover, kAccent, UIImage::Style::Circle);
    speedHover->setActive(false);
    GameObject* boostFace = ui(s, "Face", boostObj, C, C, {0, 0}, {132, 132});
    image(boostFace, Color{1, 1, 1, 0.14f}, UIImage::Style::Circle)->raycastTarget = false;
    text(s, "Label", boostObj, C, C, {0, 0}, {150, 40}, "BOOST", 24, true, UIText::Align::Center);
    gm->boostButton = boostCtl;
    auto* binding = s.createObject("ControlBinding")->addComponent<ControlBinding>();
    binding->joystick = joy;
    binding->boostButton = boostCtl;

    GameObject* bar = ui(s, "BoostBar", inGame, {1, 0}, {1, 0.5f}, {-240, 140}, {200, 22});
    image(bar, Color{0, 0, 0, 0.45f}, UIImage::Style::Pill);
    GameObject* barFill = ui(s, "Fill", bar, {0, 0.5f}, {0, 0.5f}, {0, 0}, {200, 22});
    auto* barFillImage = image(barFill, Color::white(), UIImage::Style::Pill);
    GameObject* barGlow = ui(s, "Glow", bar, {0, 0.5f}, {0, 0.5f}, {0, 0}, {200, 22});
    auto* barGlowImage = image(barGlow, Color{1, 1, 1, 0}, UIImage::Style::Pill);
    barGlow->setActive(false);
    pc->boostBarCursorImage = barFillImage;
    pc->boostGlowImage = barGlowImage;
    pc->boostBarGlow = barGlow;
    pc->speedButtonImage = speedImage;
    pc->speedButtonHoverImage = speedHoverImage;
    pc->lowAlphaWhite = Color{1, 1, 1, 0.35f};

    // --- Records screen ---------------------------------------------------------
    GameObject* dead = stretch(s, "DeadScene", canvasObj);
    image(dead, kVeil, UIImage::Style::RoundedRect, 0)->raycastTarget = false;
    gm->deadScene = dead;
    GameObject* card = ui(s, "Card", dead, C, C, {0, 0}, {620, 600});
    image(card, kCard, UIImage::Style::RoundedRect, 24);
    text(s, "Title", card, {0.5f, 1}, {0.5f, 1}, {0, -26}, {560, 70}, "VORLANCE", 56, true,
         UIText::Align::Center, kAccent);

    GameObject* fieldObj = ui(s, "NameField", card, {0.5f, 1}, {0.5f, 1}, {-70, -112}, {340, 56});
    image(fieldObj, Color{1, 1, 1, 0.08f}, UIImage::Style::Pill);
    auto* field = fieldObj->addComponent<InputField>();
    field->placeholder = "Your name";
    field->characterLimit = 16;
    gm->deadSceneInputField = field;
    refs.nameField = field;

    GameObject* selObj = ui(s, "ColorSelector", card, {0.5f, 1}, {0.5f, 1}, {200, -112}, {150, 56});
    GameObject* preview = ui(s, "Preview", selObj, C, C, {0, 0}, {48, 48});
    auto* previewImage = image(preview, Color::white(), UIImage::Style::Circle);
    auto* selector = selObj->addComponent<ColorSelector>();
    selector->bodyColor = previewImage;
    auto* prev =
        button(s, "Prev", selObj, {0, 0.5f}, {0, 0.5f}, {0, 0}, {44, 44}, "<", 26, Color{1, 1, 1, 0.12f});
    auto* next =
        button(s, "Next", selObj, {1, 0.5f}, {1, 0.5f}, {0, 0}, {44, 44}, ">", 26, Color{1, 1, 1, 0.12f});
    prev->addListener([selector] { selector->getPrevColor(); });
    next->addListener([selector] { selector->getNextColor(); });

    // Records: LAST and BEST columns of kills, score and time.
    text(s, "LastHeader", card, {0.5f, 1}, {0.5f, 1}, {20, -190}, {160, 36}, "LAST", 22, true,
         UIText::Align::Center, kMuted);
    text(s, "BestHeader", card, {0.5f, 1}, {0.5f, 1}, {190, -190}, {160, 36}, "BEST", 22, true,
         UIText::Align::Center, kAccent);
    const char* rowNames[] = {"Kills", "Score", "Time"};
    UIText* lastTexts[3];
    UIText* bestTexts[3];
    for (int i = 0; i < 3; ++i) {
        float y = -232.0f - i * 46.0f;
        text(s, "RowName", card, {0.5f, 1}, {0.5f, 1}, {-190, y}, {200, 40}, rowNames[i], 26, false,
             UIText::Align::Left, kMuted);
        lastTexts[i] = text(s, "Last", card, {0.5f, 1}, {0.5f, 1}, {20, y}, {160, 40}, "0", 30, true,
                            UIText::Align::Center);
        bestTexts[i] = text(s, "Best", card, {0.5f, 1}, {0.5f, 1}, {190, y}, {160, 40}, "0", 30, true,
                            UIText::Align::Center, kAccent);
    }
    gm->lastKillText = lastTexts[0];
    gm->lastPlayerScoreText = lastTexts[1];
    gm->lastSurviveTimeText = lastTexts[2];
    gm->bestKillText = bestTexts[0];
    gm->bestPlayerScoreText = bestTexts[1];
    gm->bestSurviveTimeText = bestTexts[2];

    refs.playButton = button(s, "PlayButton", card, {0.5f, 0}, {0.5f, 0}, {0, 92}, {340, 84}, "PLAY", 40,
                             kAccent, Color{0.08f, 0.1f, 0.14f, 1});
    gm->defaultPlayButton = refs.playButton->gameObject();
    refs.playButton->gameObject()->addComponent<ButtonAnim>();
    refs.playButton->gameObject()->addComponent<UIButtonInputer>();
    refs.playButton->addListener([gm] { gm->startGame(); });

    GameObject* bigger = ui(s, "StartBiggerArea", card, {0.5f, 0}, {0.5f, 0}, {0, 92}, {420, 84});
    refs.biggerStartButton = button(s, "StartBigger", bigger, C, C, {0, 0}, {380, 84}, "START BIGGER", 34,
                                    Color{0.35f, 0.85f, 0.45f, 1}, Color{0.06f, 0.1f, 0.08f, 1});
    refs.biggerStartButton->addListener([gm] { gm->ShowIncentivizedAd(); });
    refs.biggerStartButton->gameObject()->addComponent<ButtonAnim>();
    refs.biggerStartButton->gameObject()->addComponent<UIButtonInputer>();
    refs.closeBiggerButton =
        button(s, "Close", bigger, {1, 1}, C, {-6, -6}, {40, 40}, "x", 22, Color{0, 0, 0, 0.6f});
    refs.closeBiggerButton->addListener([gm] { gm->CloseStartBigger(); });
    gm->startBiggerArea = bigger;
    bigger->setActive(false);

    refs.leaderboardButton = button(s, "LeaderboardButton", card, {0, 0}, {0, 0}, {28, 24}, {180, 52},
                                    "RANKINGS", 22, kAccentDark);
    refs.leaderboardButton->addListener([gm] { gm->getLeaderboard(); });
    refs.shareButton =
        button(s, "ShareButton", card, {1, 0}, {1, 0}, {-28, 24}, {180, 52}, "SHARE", 22, kAccentDark);
    refs.shareButton->addListener([gm] { gm->getScreenshotScreen(); });
    auto* like = button(s, "LikeButton", card, {0.5f, 0}, {0.5f, 0}, {0, 24}, {150, 52}, "LIKE", 22,
                        Color{0.25f, 0.4f, 0.75f, 1});
    like->addListener([gm] { gm->likeFacebook(); });
    auto* follow2 = button(s, "FollowButton", card, {0.5f, 0}, {0.5f, 0}, {0, 24}, {150, 52}, "FOLLOW", 22,
                           Color{0.2f, 0.6f, 0.9f, 1});
    follow2->addListener([gm] { gm->followTwitter(); });
    gm->facebookLikeButton = like->gameObject();
    gm->twitterLikeButton = follow2->gameObject();

    // --- Screenshot popup -------------------------------------------------------
    GameObject* popup = stretch(s, "ScreenShotPopUp", canvasObj);
    image(popup, kPopupVeil, UIImage::Style::RoundedRect, 0);
    GameObject* popCard = ui(s, "Card", popup, C, C, {0, 0}, {520, 300});
    image(popCard, kCardSolid, UIImage::Style::RoundedRect, 24);
    text(s, "Title", popCard, {0.5f, 1}, {0.5f, 1}, {0, -28}, {480, 60}, "SHARE YOUR RUN", 36, true,
         UIText::Align::Center, kAccent);
    auto* shareShot = button(s, "ShareShot", popCard, C, C, {-110, -20}, {200, 64}, "SHARE", 28, kAccent,
                             Color{0.08f, 0.1f, 0.14f, 1});
    shareShot->addListener([gm] { gm->shareScreenShotFacebook(); });
    auto* tweetShot = button(s, "PostShot", popCard, C, C, {110, -20}, {200, 64}, "POST", 28, kAccentDark);
    tweetShot->addListener([gm] { gm->shareScreenShotTwitter(); });
    auto* closePop = button(s, "Close", popCard, {0.5f, 0}, {0.5f, 0}, {0, 22}, {160, 48}, "CLOSE", 22,
                            Color{1, 1, 1, 0.12f});
    closePop->addListener([gm] { gm->closeScreenShotScreen(); });
    gm->screenShotPopUp = popup;
    popup->setActive(false);

    // --- Rankings (the desktop game service's screen) ---------------------------
    GameObject* ranks = stretch(s, "RankingsScreen", canvasObj);
    image(ranks, kPopupVeil, UIImage::Style::RoundedRect, 0);
    GameObject* rankCard = ui(s, "Card", ranks, C, C, {0, 0}, {760, 440});
    image(rankCard, kCardSolid, UIImage::Style::RoundedRect, 24);
    text(s, "Title", rankCard, {0.5f, 1}, {0.5f, 1}, {0, -24}, {700, 60}, "RANKINGS", 40, true,
         UIText::Align::Center, kAccent);
    auto* screen = s.createObject("Rankings")->addComponent<LeaderboardScreen>();
    screen->panel = ranks;
    const char* boardNames[] = {"SCORE", "TIME", "KILLS"};
    for (int b = 0; b < LeaderboardScreen::kBoards; ++b) {
        float x = -240.0f + b * 240.0f;
        text(s, "Board", rankCard, {0.5f, 1}, {0.5f, 1}, {x, -96}, {220, 36}, boardNames[b], 24, true,
             UIText::Align::Center, kMuted);
        for (int r = 0; r < LeaderboardScreen::kRows; ++r) {
            screen->cells[b][r] = text(s, "Cell", rankCard, {0.5f, 1}, {0.5f, 1}, {x, -140.0f - r * 40.0f},
                                       {220, 36}, "", 26, r == 0, UIText::Align::Center);
        }
    }
    auto* closeRanks = button(s, "Close", rankCard, {0.5f, 0}, {0.5f, 0}, {0, 24}, {180, 52}, "CLOSE", 22,
                              Color{1, 1, 1, 0.12f});
    closeRanks->addListener([screen] { screen->hide(); });
    ranks->setActive(false);
    refs.rankings = screen;

    auto* shortcuts = s.createObject("MenuShortcuts")->addComponent<MenuShortcuts>();
    shortcuts->deadScene = dead;
    shortcuts->popup = popup;
    shortcuts->playButton = refs.playButton;
    shortcuts->biggerStartButton = refs.biggerStartButton;
    shortcuts->rankings = screen;

    return refs;
}

} // namespace vl
