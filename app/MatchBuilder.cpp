// The world of the scene: the match manager, the pools with their templates, the
// registries, the camera and the player's knight.

#include "app/NickNames.h"
#include "app/SceneParts.h"
#include "base/ArenaWall.h"
#include "base/CameraFollow.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "fighters/Knight.h"
#include "hud/NameLabels.h"
#include "match/GameManager.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "services/MyAds.h"
#include "services/SocialPlatformsManager.h"
#include "services/Utils2.h"
#include "steering/PlayerController.h"

namespace vl {

namespace {

void setMatchValues(GameManager* gm, const SceneConfig& cfg, const std::string& nickNames) {
    gm->botCount = cfg.botCount;
    gm->startPieceCount = cfg.startPieceCount;
    gm->arena = cfg.arena;
    gm->wallMargin = cfg.wallMargin;
    gm->initialMoveSpeed = cfg.initialMoveSpeed;
    gm->initialSpearSize = cfg.initialSpearSize;
    gm->initialRotateSpeed = cfg.initialRotateSpeed;
    gm->maxSpearSize = cfg.maxSpearSize;
    gm->moveSpeedDivider = cfg.moveSpeedDivider;
    gm->rotateSpeedDivider = cfg.rotateSpeedDivider;
    gm->controllerType = cfg.controllerType;
    gm->colorList = cfg.colors;
    // The names go in read and checked; the manager's own reading of a text is left empty.
    gm->pNames = parseNickNames(nickNames);
    gm->nickNamesText.clear();
}

PoolManager::ObjectPool pool(GameObject* prefab, int size, std::string_view name) {
    PoolManager::ObjectPool p;
    p.prefab = prefab;
    p.maximumInstances = size;
    p.poolName = name;
    return p;
}

} // namespace

void buildMatch(SceneBuild& b, const std::string& nickNames) {
    Scene& s = b.scene;
    b.gm = s.createObject("GameManager")->addComponent<GameManager>();
    b.refs.gameManager = b.gm;
    setMatchValues(b.gm, b.config, nickNames);

    // A crowd of pieces would otherwise keep Box2D testing thousands of pairs that
    // nothing listens to. The world is made before the scene is built.
    if (PhysicsWorld* physics = PhysicsWorld::of(s)) {
        physics->ignoreLayerCollision(PhysicsLayers::Piece, PhysicsLayers::Piece);
        physics->ignoreLayerCollision(PhysicsLayers::Knight, PhysicsLayers::Knight);
    }

    // Templates, inactive: the pools copy them.
    b.refs.knightTemplate = buildKnight(s, "Knight", false, b.config);
    for (const SceneConfig::PiecePool& pieces : b.config.piecePools)
        b.refs.pieceTemplates.push_back(buildPiece(s, *pieces.kind, b.config));

    auto* pm = s.createObject("PoolManager")->addComponent<PoolManager>();
    b.refs.poolManager = pm;
    pm->pools = {pool(b.refs.knightTemplate, b.config.knightPoolSize, "Knight")};
    for (size_t i = 0; i < b.config.piecePools.size(); ++i) {
        const SceneConfig::PiecePool& pieces = b.config.piecePools[i];
        pm->pools.push_back(pool(b.refs.pieceTemplates[i], pieces.size, pieces.kind->poolName));
        pm->pools.back().kind = pieces.kind;
    }

    b.refs.aiManager = s.createObject("AIManager")->addComponent<AIManager>();
    b.refs.social = s.createObject("SocialPlatformsManager")->addComponent<SocialPlatformsManager>();
    // Their deployment settings are the app's to fill in before the scene loads.
    b.refs.utils = s.createObject("Utils2")->addComponent<Utils2>();
    b.refs.myAds = s.createObject("MyAds")->addComponent<MyAds>();
}

void buildCamera(SceneBuild& b) {
    const SceneConfig& cfg = b.config;
    GameObject* camObj = b.scene.createObject("Main Camera");
    auto* cam = camObj->addComponent<Camera>();
    cam->orthographicSize = cfg.initialZoomFactor;
    b.refs.camera = cam;
    auto* follow = camObj->addComponent<CameraFollow>();
    follow->arena = cfg.arena;
    follow->stiffness = cfg.camera.stiffness;
    follow->lookAhead = cfg.camera.lookAhead;
    follow->maxLookAhead = cfg.camera.maxLookAhead;
    follow->leadRate = cfg.camera.leadRate;
    // The drift's path grows with the arena; slowed as much, the view moves as fast as
    // over the arena of 40 bots.
    follow->driftSpeed = cfg.camera.driftSpeed / cfg.arenaGrowth;
    follow->driftReach = cfg.camera.driftReach;
    b.refs.cameraFollow = follow;
}

// The player's knight, inactive until a match starts, and the wall that keeps it in.
void buildPlayer(SceneBuild& b) {
    const SceneConfig& cfg = b.config;
    GameObject* playerObj = buildKnight(b.scene, "Player", true, cfg);
    auto* player = playerObj->getComponent<Knight>();
    auto* pc = playerObj->addComponent<PlayerController>();
    pc->gameCamera = b.refs.camera;
    pc->initialZoomFactor = cfg.initialZoomFactor;
    pc->playerKnight = player;
    pc->controllerArrow = playerObj->findChild("Arrow");
    b.refs.player = player;
    b.refs.playerController = pc;
    b.refs.cameraFollow->target = playerObj;

    auto* wall = b.scene.createObject("ArenaWall")->addComponent<ArenaWall>();
    wall->fighter = playerObj;
    // The wall stands where the bots' edge zone begins: a bot turning back there still
    // meets a knight pressed against it, so no corner is a sanctuary.
    wall->arena = cfg.arena.inset(Arena::EDGE_ZONE);
    wall->radius = cfg.wallMargin;
    b.gm->player = player;
    b.gm->playerController = pc;

    auto* labels = b.scene.createObject("NameLabels")->addComponent<NameLabels>();
    labels->match = b.gm;
    labels->player = player;
    labels->camera = b.refs.camera;
    labels->initialZoom = cfg.initialZoomFactor;
    labels->height = cfg.knight.nameHeight;
    labels->offset = cfg.knight.nameOffset;
    b.refs.nameLabels = labels;
}

} // namespace vl
