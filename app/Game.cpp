#include "app/Game.h"

#include "platform/sdk/LinkInbox.h"

#include <array>
#include <filesystem>

#include "app/MatchStats.h"
#include "app/Settings.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/AdCard.h"
#include "hud/DesktopAds.h"
#include "hud/KillFeed.h"
#include "hud/LeaderboardScreen.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"
#include "platform/net/HttpClient.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderWorld.h"
#include "platform/sdk/DesktopTelemetry.h"
#include "platform/sdk/JsonLinesAnalytics.h"
#include "platform/sdk/LocalGameService.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/DataFolder.h"
#include "platform/store/MemoryStore.h"
#include "platform/store/SqliteStore.h"
#include "services/AttributionHandler.h"
#include "services/CrossPromotionHandler.h"
#include "services/MyAds.h"
#include "services/Security.h"
#include "services/SocialPlatformsManager.h"
#include "services/Utils2.h"

#ifndef VL_SOURCE_ASSETS_DIR
#define VL_SOURCE_ASSETS_DIR "assets"
#endif

namespace vl {

namespace fs = std::filesystem;

std::string defaultAssetsDir(const char* argv0) {
    std::error_code ec;
    if (argv0) {
        fs::path beside = fs::absolute(fs::path(argv0), ec).parent_path() / "assets";
        if (!ec && fs::exists(beside / "scene.json", ec)) return beside.string();
    }
    return VL_SOURCE_ASSETS_DIR;
}

int claimDataFolder(const std::string& dir, std::shared_ptr<DataFolder>& out, std::string& error) {
    auto folder = std::make_shared<DataFolder>(DataFolder::claim(dir));
    if (!folder->owned()) {
        error = folder->error();
        return folder->status() == DataFolder::Status::InUse ? EXIT_DATA_FOLDER_IN_USE : 1;
    }
    // Only now: the folder exists, and this game is the one that writes in it.
    Log::setFile(folder->file("vorlance.log"));
    out = std::move(folder);
    return 0;
}

namespace {

// The kind each stored key holds: a value of the other kind in the file is not ours.
SqliteStore::Options storeOptions() {
    SqliteStore::Options o;
    for (const char* key : {PrefKeys::TutorialSeen,   PrefKeys::IsFirstPlay,     PrefKeys::RatePopUpShowed,
                            PrefKeys::SessionCount,   PrefKeys::AppSessionCount, PrefKeys::GameRated,
                            PrefKeys::FacebookLiked,  PrefKeys::ControllerId,    PrefKeys::PlayerColorId,
                            PrefKeys::LastKill,       PrefKeys::LastScore,       PrefKeys::LastSurviveTime,
                            PrefKeys::BestKill,       PrefKeys::BestScore,       PrefKeys::BestSurviveTime,
                            PrefKeys::TotalKillCount, PrefKeys::Logedin,         PrefKeys::MinimapHidden,
                            PrefKeys::SoundOff,       PrefKeys::VibrationOff,    PrefKeys::EffectsVolume})
        o.kinds.emplace(key, SqliteStore::Kind::Int);
    o.kinds.emplace(PrefKeys::PlayerName, SqliteStore::Kind::String);
    return o;
}

} // namespace

std::unique_ptr<Game> Game::create(const GameOptions& options, std::string& error) {
    std::unique_ptr<Game> g(new Game());
    std::string assets = options.assetsDir.empty() ? std::string(VL_SOURCE_ASSETS_DIR) : options.assetsDir;
    auto cfg = SceneConfig::load((fs::path(assets) / "scene.json").string(), error, options.botCount);
    if (!cfg) return nullptr;
    g->config = *cfg;
    std::string nickNames;
    if (!readTextFile((fs::path(assets) / "nickNames.txt").string(), nickNames, error)) return nullptr;

    if (options.dataDir.empty()) {
        g->prefs = std::make_unique<MemoryStore>();
        g->gameService = std::make_unique<RecordingGameService>();
    } else {
        g->folder = options.folder;
        if (!g->folder) g->folder = std::make_shared<DataFolder>(DataFolder::claim(options.dataDir));
        if (!g->folder->owned()) {
            error = g->folder->error();
            return nullptr;
        }
        const DataFolder& folder = *g->folder;
        std::string db = folder.file("prefs.db");
        // The store opens first, so a damaged file is kept aside before the game service holds it.
        g->prefs = std::make_unique<SqliteStore>(db, storeOptions());
        g->gameService = std::make_unique<LocalGameService>(db);
        g->analytics = std::make_unique<JsonLinesAnalytics>(folder.file("analytics.jsonl"));
        const std::string cache = folder.file("cache");
        std::string cacheError;
        if (files::isSymlink(cache)) {
            Log::warning("no screenshots: '" + cache + "' is a symbolic link, which the game never follows");
        } else if (files::makePrivateDirectories(cache, cacheError)) {
            Services::setCacheDirectory(cache);
        } else {
            Log::warning("no cache folder: " + cacheError);
        }
    }
    Services::setPrefs(g->prefs.get());
    Services::setAnalytics(g->analytics.get());
    Services::setGameService(g->gameService.get());

    g->scene = std::make_unique<Scene>(options.seed);
    g->http = std::make_unique<HttpClient>();
    Services::setHttp(g->http.get());
    g->physics = std::make_unique<PhysicsWorld>(*g->scene);
    if (options.renderer)
        g->render = std::make_unique<RenderWorld>(*g->scene, options.renderer);
    else
        g->render = std::make_unique<RenderWorld>(*g->scene, options.screenWidth, options.screenHeight);
    // The band is drawn from the player's wall outwards: what the player can reach is lit.
    const Arena reach = g->config.arena.inset(Arena::EDGE_ZONE);
    g->render->setArenaBounds(reach.minX, reach.minY, reach.maxX, reach.maxY);
    g->refs = buildGameScene(*g->scene, g->config, nickNames);
    std::string refused;
    DeploymentSettings settings = DeploymentSettings::load(
        options.settingsDir.empty() ? options.dataDir : options.settingsDir, refused);
    if (!refused.empty()) Log::warning(refused);
    g->refs.social->settings = {settings.scoreLeaderboardId, settings.surviveTimeLeaderboardId,
                                settings.killCountLeaderboardId};
    g->refs.utils->settings = {settings.socialPageAddress, settings.storeWebPrefix, settings.storeAppPrefix,
                               settings.appIdentifier};
    g->refs.myAds->applicationId = settings.adsApplicationId;
    g->refs.myAds->interstitialUnitId = settings.adsInterstitialUnitId;
    if (settings.adsEnabled) {
        // Loads are timed on the game's clock, as the tests and the window step it.
        Scene* scene = g->scene.get();
        g->ads = std::make_unique<DesktopAds>([scene] { return scene->time().time; }, settings.adLoadSeconds);
        g->ads->setCard(g->refs.adCard);
    }
    Services::setAds(g->ads.get());
    Security::setSecret(settings.crossPromotionKey);
    CrossPromotionHandler::crossPromotionURL = settings.crossPromotionURL;
    g->http->setCertificateAuthorities(settings.crossPromotionCertificates);
    CrossPromotionHandler::appIdentifier =
        settings.appIdentifier.empty() ? std::string("org.vorlance.game") : settings.appIdentifier;
    g->refs.rankings->social = g->refs.social;
    g->refs.rankings->service = dynamic_cast<LocalGameService*>(g->gameService.get());
    g->telemetry =
        std::make_unique<DesktopTelemetry>(options.dataDir, options.appLink, settings.attributionKey);
#ifndef __EMSCRIPTEN__
    if (!options.dataDir.empty()) {
        std::string why;
        g->links = std::make_unique<LinkInbox>(options.dataDir, why);
        if (!g->links->ok()) Log::warning("links handed to the running game are off: " + why);
    }
#endif
    g->refs.attribution->API_KEY = settings.attributionKey;
    g->stats = g->scene->createObject("MatchStats")->addComponent<MatchStats>();
    g->audio = g->scene->createObject("Audio")->addComponent<GameAudio>();
    g->audio->startAt = options.audio;
    g->scene->addSystem(g->http.get()); // after physics: a frame's requests move on before its routines
    g->scene->load();
    return g;
}

Game::~Game() {
    render.reset();
    physics.reset();
    scene.reset();
    Services::setAds(nullptr);
    Services::setHttp(nullptr);
    http.reset(); // after the scene: the routines' requests are dropped first
    Services::setGameService(nullptr);
    Services::setShareSheet(nullptr);
    Services::setCacheDirectory({});
    Services::setAnalytics(nullptr);
    Services::setPrefs(nullptr);
}

bool Game::heldStill() const { return refs.adCard && refs.adCard->showing(); }

void Game::step(float dt) {
#ifndef __EMSCRIPTEN__
    if (links && links->pending()) receiveLinks();
#endif
    if (gameService) gameService->poll();
    if (telemetry) telemetry->poll();
    // The player cannot see the match under the advertisement, so it waits for them.
    scene->step(heldStill() ? 0.0f : dt);
    commit();
    prepareNames();
}

// A link opened while the game runs reaches it as on a phone: the game comes back to
// the front, and the social network's answer is that link.
void Game::receiveLinks() {
#ifndef __EMSCRIPTEN__
    int dropped = 0;
    bool arrived = false;
    for (const std::string& link : links->take(dropped)) {
        if (std::string error; !appLinkAllowed(link, error)) {
            Log::warning("app link ignored: " + error);
            continue;
        }
        if (telemetry) telemetry->social->openedWith(link);
        arrived = true;
    }
    if (dropped > 0) Log::warning("links dropped unread: " + std::to_string(dropped));
    if (arrived && !inBackground) {
        scene->applicationPause(true);
        scene->applicationPause(false);
    }
#endif
}

void Game::prepareNames() {
    // Every fighter's name, so the texts they show in are rasterised ahead of the
    // frame a name first enters the kill feed or the scoreboard.
    const GameManager* match = refs.gameManager;
    if (!render || render->headless() || !match) return;
    std::array<const std::string*, Painter::MAX_TEXT_WORDS> names;
    int n = 0;
    if (match->player && match->player->gameObject())
        names[size_t(n++)] = &match->player->gameObject()->name();
    for (const GameObject* bot : match->knights) {
        if (n == Painter::MAX_TEXT_WORDS) {
            n = Painter::MAX_TEXT_WORDS + 1; // too many to keep
            break;
        }
        if (bot) names[size_t(n++)] = &bot->name();
    }
    render->painter().setTextWords(names.data(), n);
    render->painter().pairTextPatterns(KillFeed::KILL_BEFORE, {}, {}, KillFeed::DEATH_AFTER);
}

void Game::commit() {
    if (prefs) prefs->commit();
}

} // namespace vl
