#include "app/Game.h"

#include "platform/sdk/LinkInbox.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include "app/MatchRecord.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "app/SceneParts.h"
#include "app/Settings.h"
#include "app/WatchControls.h"
#include "base/DailyArena.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/AdCard.h"
#include "hud/DeathCard.h"
#include "hud/DesktopAds.h"
#include "hud/KillFeed.h"
#include "hud/LeaderboardScreen.h"
#include "match/DailyRecords.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"
#include "platform/input/Input.h"
#include "platform/net/HttpClient.h"
#ifndef __EMSCRIPTEN__
#include "platform/sdk/HttpGameService.h"
#endif
#include "platform/physics/Physics.h"
#include "platform/render/RenderWorld.h"
#include "platform/sdk/DesktopTelemetry.h"
#include "platform/sdk/JsonLinesAnalytics.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/LocalGameService.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/DataFolder.h"
#include "platform/store/MemoryStore.h"
#include "platform/store/SqliteStore.h"
#include "platform/ui/UI.h"
#include "services/AttributionHandler.h"
#include "services/CrossPromotionHandler.h"
#include "services/FacebookAnalytic.h"
#include "services/MyAds.h"
#include "services/Security.h"
#include "services/SocialPlatformsManager.h"
#include "services/Utils2.h"

#ifndef VL_SOURCE_ASSETS_DIR
// A build that defines no folder looks for one relative to the working directory.
#define VL_SOURCE_ASSETS_DIR "assets"
#endif

namespace vl {

namespace fs = std::filesystem;

// Prefers an assets folder beside the executable, but only if it holds scene.json. A null argv0, a
// failed lookup or a missing file leads to the path set at build time.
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
    for (const char* key :
         {PrefKeys::DailyBestKill, PrefKeys::DailyBestScore, PrefKeys::DailyBestSurviveTime})
        o.kinds.emplace(key, SqliteStore::Kind::Int);
    o.kinds.emplace(PrefKeys::PlayerName, SqliteStore::Kind::String);
    o.kinds.emplace(PrefKeys::DailyDate, SqliteStore::Kind::String);
    return o;
}

// The stored values the match reads as it starts, as a record keeps them.
constexpr const char* RECORDED_INTS[] = {
    PrefKeys::TutorialSeen,    PrefKeys::IsFirstPlay,   PrefKeys::RatePopUpShowed, PrefKeys::SessionCount,
    PrefKeys::AppSessionCount, PrefKeys::GameRated,     PrefKeys::FacebookLiked,   PrefKeys::ControllerId,
    PrefKeys::PlayerColorId,   PrefKeys::LastKill,      PrefKeys::LastScore,       PrefKeys::LastSurviveTime,
    PrefKeys::BestKill,        PrefKeys::BestScore,     PrefKeys::BestSurviveTime, PrefKeys::TotalKillCount,
    PrefKeys::HowToPlaySeen,   PrefKeys::MinimapHidden, PrefKeys::SoundOff,        PrefKeys::VibrationOff,
    PrefKeys::EffectsVolume,   PrefKeys::Logedin};

std::vector<StoredValue> storedAtStart(const KeyValueStore& prefs) {
    std::vector<StoredValue> values;
    for (const char* key : RECORDED_INTS) {
        if (prefs.hasKey(key)) values.push_back({key, false, prefs.getInt(key), {}});
    }
    if (prefs.hasKey(PrefKeys::PlayerName)) {
        std::string name = prefs.getString(PrefKeys::PlayerName);
        if (name.size() <= MatchRecord::MAX_TEXT)
            values.push_back({PrefKeys::PlayerName, true, 0, std::move(name)});
    }
    return values;
}

} // namespace

std::unique_ptr<Game> Game::create(const GameOptions& given, std::string& error) {
    std::unique_ptr<Game> g(new Game());
    GameOptions options = given;
    if (const MatchRecord* r = options.replay) {
        options.seed = r->seed;
        options.botCount = r->botCount;
        options.dailyDate = r->dailyDate;
        options.dataDir.clear();
        options.folder.reset();
        options.appLink.clear();
    }
    if (!options.dailyDate.empty() && !DailyArena::isDate(options.dailyDate)) {
        error = "the daily arena's date \"" + options.dailyDate + "\" is not a day written YYYY-MM-DD";
        return nullptr;
    }
    g->options_ = options;
    g->options_.folder.reset(); // held by `folder` below
    std::string assets = options.assetsDir.empty() ? std::string(VL_SOURCE_ASSETS_DIR) : options.assetsDir;
    auto cfg = SceneConfig::load((fs::path(assets) / "scene.json").string(), error, options.botCount);
    if (!cfg) return nullptr;
    g->config = *cfg;
    if (!readTextFile((fs::path(assets) / "nickNames.txt").string(), g->nickNames_, error)) return nullptr;
    std::string sceneText;
    if (!readTextFile((fs::path(assets) / "scene.json").string(), sceneText, error)) return nullptr;
    g->assetsHash = record::fnv1a(g->nickNames_, record::fnv1a(sceneText) ^ 0xff);

    if (const MatchRecord* r = options.replay) {
        // Only what changes the match: no service of the run it came from is called.
        g->settings_.adsEnabled = r->adsEnabled;
        g->settings_.adLoadSeconds = r->adLoadSeconds;
        // A changed arena's run: its scene is no new session, and its match starts at once.
        g->continuedSession_ = r->continuedSession;
    } else {
        std::string refused;
        g->settings_ = DeploymentSettings::load(
            options.settingsDir.empty() ? options.dataDir : options.settingsDir, refused);
        if (!refused.empty()) Log::warning(refused);
    }
    // Made before the services: the online game service sends through it.
    g->http = std::make_unique<HttpClient>();

    if (options.dataDir.empty()) {
        auto memory = std::make_unique<MemoryStore>();
        if (options.replay) {
            for (const StoredValue& v : options.replay->stored) {
                if (v.isText)
                    memory->setString(v.key, v.text);
                else
                    memory->setInt(v.key, v.number);
            }
        }
        g->prefs = std::move(memory);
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
#ifndef __EMSCRIPTEN__
        if (!g->settings_.gameServiceURL.empty()) {
            HttpGameService::Options online;
            online.baseUrl = g->settings_.gameServiceURL;
            online.playerFile = folder.file("online-player.json");
            KeyValueStore* prefs = g->prefs.get();
            online.playerName = [prefs] { return prefs->getString(PrefKeys::PlayerName); };
            online.claimRecord = [](const std::string& bytes, const std::string& player) {
                MatchRecord r;
                std::string error;
                if (!readMatchRecord(bytes, r, error) || !r.owner.empty()) return bytes;
                r.owner = player;
                return encodeMatchRecord(r);
            };
            Game* game = g.get(); // the scene is built below
            online.holdWhile = [game] {
                const GameManager* gm = game->refs.gameManager;
                return gm && gm->inGameScene && gm->inGameScene->activeSelf();
            };
            auto service = std::make_unique<HttpGameService>(*g->http, *g->prefs, std::move(online));
            g->online = service.get();
            // The player is made at launch, so that the first match's record already names them.
            service->authenticate(nullptr);
            g->gameService = std::move(service);
        }
#endif
        if (!g->gameService) g->gameService = std::make_unique<LocalGameService>(db);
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

    Services::setHttp(g->http.get());
    const DeploymentSettings& settings = g->settings_;
    Security::setSecret(settings.crossPromotionKey);
    CrossPromotionHandler::crossPromotionURL = settings.crossPromotionURL;
    g->http->setCertificateAuthorities(settings.crossPromotionCertificates);
    CrossPromotionHandler::appIdentifier =
        settings.appIdentifier.empty() ? std::string("org.vorlance.game") : settings.appIdentifier;
    g->telemetry =
        std::make_unique<DesktopTelemetry>(options.dataDir, options.appLink, g->settings_.attributionKey);
#ifndef __EMSCRIPTEN__
    if (!options.dataDir.empty()) {
        std::string why;
        g->links = std::make_unique<LinkInbox>(options.dataDir, why);
        if (!g->links->ok()) Log::warning("links handed to the running game are off: " + why);
    }
#endif
    g->buildScene();
    if (g->continuedSession_) g->startMatch_ = true;
    return g;
}

void Game::buildScene() {
    const GameOptions& options = options_;
    // A watched match's scene is made as its record says.
    const MatchRecord* replay = watch_ ? &watch_->record : options.replay;
    const std::string& day = watch_ ? watch_->record.dailyDate : options.dailyDate;
    const bool continued = watch_ ? watch_->record.continuedSession : continuedSession_;
    const bool daily = !day.empty();
    sceneSeed_ = daily ? DailyArena::seed(day) : watch_ ? watch_->record.seed : options.seed;
    scene = std::make_unique<Scene>(sceneSeed_);
    physics = std::make_unique<PhysicsWorld>(*scene);
    if (options.renderer)
        render = std::make_unique<RenderWorld>(*scene, options.renderer);
    else
        render = std::make_unique<RenderWorld>(*scene, options.screenWidth, options.screenHeight);
    // The band is drawn from the player's wall outwards: what the player can reach is lit.
    const Arena reach = config.arena.inset(Arena::EDGE_ZONE);
    render->setArenaBounds(reach.minX, reach.minY, reach.maxX, reach.maxY);
    refs = buildGameScene(*scene, config, nickNames_);
    DeploymentSettings settings = settings_;
    if (watch_) {
        settings.adsEnabled = watch_->record.adsEnabled;
        settings.adLoadSeconds = watch_->record.adLoadSeconds;
    }
    refs.social->settings = {settings.scoreLeaderboardId, settings.surviveTimeLeaderboardId,
                             settings.killCountLeaderboardId};
    refs.utils->settings = {settings.socialPageAddress, settings.storeWebPrefix, settings.storeAppPrefix,
                            settings.appIdentifier};
    refs.myAds->applicationId = settings.adsApplicationId;
    refs.myAds->interstitialUnitId = settings.adsInterstitialUnitId;
    if (settings.adsEnabled) {
        // Loads are timed on the game's clock, as the tests and the window step it.
        Scene* s = scene.get();
        ads = std::make_unique<DesktopAds>([s] { return s->time().time; }, settings.adLoadSeconds);
        ads->setCard(refs.adCard);
    }
    Services::setAds(ads.get());
    refs.rankings->social = refs.social;
    refs.social->matchRecord = [this] { return recorder ? recorder->lastMatchRecord() : std::string(); };
    refs.rankings->service = dynamic_cast<LocalGameService*>(gameService.get());
#ifndef __EMSCRIPTEN__
    refs.rankings->online = dynamic_cast<HttpGameService*>(gameService.get());
    refs.rankings->toast = refs.toast;
#endif
    refs.attribution->API_KEY = settings.attributionKey;
    refs.dailyRecords->date = day;
    refs.gameManager->newSession = !continued;
    refs.utils->newSession = !continued;
    refs.attribution->newSession = !continued;
    refs.facebook->newSession = !continued;
    wireArenaButtons();
    stats = scene->createObject("MatchStats")->addComponent<MatchStats>();
    audio = scene->createObject("Audio")->addComponent<GameAudio>();
    audio->startAt = options.audio;
    // After physics: a frame's requests move on before its routines. A watched match asks nothing.
    if (!watch_) scene->addSystem(http.get());
    MatchRecord header;
    header.build = buildIdentity();
    header.seed = sceneSeed_;
    header.botCount = options.botCount;
    header.assetsHash = assetsHash;
    header.adsEnabled = settings.adsEnabled;
    header.adLoadSeconds = settings.adLoadSeconds;
    header.dailyDate = day;
    header.continuedSession = continued;
    header.stored = storedAtStart(*prefs);
    scene->load();
    startMatch_ = daily;
    {
        SceneBuild watchParts(*scene, config, refs);
        watchParts.gm = refs.gameManager;
        watchParts.canvas = refs.canvas->gameObject();
        buildWatchControls(watchParts);
    }
    // Last, so that the autopilot, added next, presses in the step right after it.
    recorder = scene->createObject("MatchRecorder")->addComponent<MatchRecorder>();
    if (replay)
        recorder->beginPlayback(*replay);
    else
        recorder->beginRecording(header, folder ? folder->file("replays") : std::string());
    wireWatchControls();
    if (!watch_ && keptRecord_.empty()) findKeptRecord();
    watchOffered_ = false;
    offerWatch();
}

// DAILY always plays the day's arena anew; in a daily scene PLAY goes back to the open
// arena, anew too, since this scene's match was the day's.
void Game::wireArenaButtons() {
    if (refs.dailyButton) {
        refs.dailyButton->addListener([this] {
            Services::analytics().designEvent("UI_Button_daily");
            changeArena(DailyArena::dateAt(Services::localClock().nowSeconds()));
        });
    }
    if (refs.playButton && !options_.dailyDate.empty()) {
        refs.playButton->removeAllListeners();
        refs.playButton->addListener([this] { changeArena({}); });
    }
}

void Game::changeArena(const std::string& date) {
    if (watch_) return; // a watched match's presses change nothing of the game
    arenaPending_ = true;
    change_ = Change::Arena;
    pendingDate_ = date;
}

void Game::rebuildScene() {
    if (!arenaPending_) return;
    arenaPending_ = false;
    // The last match of the scene that goes can still be watched in the next.
    if (!watch_ && recorder && recorder->hasMatchRecord()) keptRecord_ = recorder->lastMatchRecord();
    // Whatever the old scene wrote is saved before it goes; services stay with the game.
    commit();
    render.reset();
    physics.reset();
    scene.reset();
    Services::setAds(nullptr);
    ads.reset();
    refs = {};
    stats = nullptr;
    audio = nullptr;
    recorder = nullptr;
    commit();
    if (change_ == Change::Watch) {
        useStandIns();
        buildScene();
        // As the record's run began (Game::create): a changed arena's match at once.
        if (watch_->record.continuedSession) startMatch_ = true;
        return;
    }
    if (change_ == Change::Leave) {
        restoreServices();
        keptRecord_ = std::move(watchBytes_);
        const std::unique_ptr<MatchWatch> watched = std::move(watch_);
        options_.dailyDate.clear();
        continuedSession_ = true;
        buildScene();
        startMatch_ = false; // the records screen, as after a match
        // The death that was told before the watch is told again.
        if (watched->hadDeathCard && refs.deathCard) {
            refs.deathCard->show(watched->deathReport);
            offerWatch();
        }
        return;
    }
    options_.dailyDate = pendingDate_; // `seed` stays the open arena's
    continuedSession_ = true;
    buildScene();
    // A changed arena is one the player asked to play: its match starts as a daily one does.
    startMatch_ = true;
}

Game::~Game() {
    // A record written at the end of the last match is not cut off.
    if (recorder) recorder->finishWrites(5);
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
    // While a match is watched the links and the answers from outside wait for the game.
#ifndef __EMSCRIPTEN__
    if (!watch_ && links && links->pending()) receiveLinks();
#endif
    if (gameService) gameService->poll();
    if (telemetry && !watch_) telemetry->poll();
    if (arenaPending_) rebuildScene();
    // A new arena's match starts after its first frame, a fixed 1/60 s one: the same in
    // every front end, so the day's arena plays alike for everyone.
    const bool first = startMatch_;
    // The player cannot see the match under the advertisement, so it waits for them.
    const float stepped = first ? 1.0f / 60.0f : heldStill() ? 0.0f : dt;
    const std::uint64_t endedBefore = stats->matchesEnded;
#ifndef __EMSCRIPTEN__
    // Known once the server has made the player; the records from then on are theirs.
    if (online && online->hasPlayer() && recorder->recording() && recorder->owner() != online->playerId())
        recorder->setOwner(online->playerId());
#endif
    recorder->beforeStep(dt);
    scene->step(stepped);
    recorder->afterStep(*stats, *prefs);
    // The record is whole only once the step that ended the match is in it; a match
    // played back is never handed on.
    if (stats->matchesEnded != endedBefore && recorder->recording()) {
        if (refs.social) refs.social->SendMatchRecord();
        offerWatch();
    }
    if (first) {
        startMatch_ = false;
        if (refs.gameManager) refs.gameManager->startGame();
    }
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

bool Game::canWatch() const {
    if (watch_) return false;
    return (recorder && recorder->recording() && recorder->hasMatchRecord()) || !keptRecord_.empty();
}

void Game::watchLastMatch() {
    if (watch_ || arenaPending_ || !canWatch()) return;
    std::string bytes = recorder && recorder->recording() && recorder->hasMatchRecord()
                            ? recorder->lastMatchRecord()
                            : keptRecord_;
    auto w = std::make_unique<MatchWatch>();
    std::string why;
    if (!w->open(bytes, assetsHash, options_.botCount, why)) {
        Log::warning("the last match cannot be watched: " + why);
        keptRecord_.clear();
        watchOffered_ = true;
        offerWatch();
        return;
    }
    if (refs.deathCard && refs.deathCard->card && refs.deathCard->card->activeSelf()) {
        w->hadDeathCard = true;
        w->deathReport = refs.deathCard->report();
    }
    watchBytes_ = std::move(bytes);
    watch_ = std::move(w);
    change_ = Change::Watch;
    arenaPending_ = true;
}

void Game::stopWatching() {
    if (!watch_) return;
    change_ = Change::Leave;
    arenaPending_ = true;
}

void Game::setWatchSpeed(int speed) {
    if (!watch_) return;
    for (int s : MatchWatch::SPEEDS)
        if (s == speed) watch_->speed = speed;
}

void Game::toggleWatchPause() {
    if (watch_) watch_->paused = !watch_->paused;
}

void Game::wireWatchControls() {
    for (Button* b : {refs.watchButton, refs.watchDeathButton})
        if (b) b->addListener([this] { watchLastMatch(); });
    if (refs.watchPauseButton) refs.watchPauseButton->addListener([this] { toggleWatchPause(); });
    for (int i = 0; i < 3; ++i) {
        if (Button* b = refs.watchSpeedButtons[i])
            b->addListener([this, i] { setWatchSpeed(MatchWatch::SPEEDS[i]); });
    }
    if (refs.watchCloseButton) refs.watchCloseButton->addListener([this] { stopWatching(); });
    WatchState state;
    state.watching = watch_ != nullptr;
    state.catchingUp = state.watching;
    showWatchControls(refs, config.style, state);
}

// WATCH is on the death card while it tells the match to watch, else in the play row.
void Game::offerWatch() {
    const bool offer = canWatch();
    const bool onCard = offer && refs.deathCard && refs.deathCard->card && refs.deathCard->card->activeSelf();
    const bool inRow = offer && !onCard;
    if (inRow != watchOffered_) {
        watchOffered_ = inRow;
        placePlayRow(refs, config.style, inRow);
    }
    if (refs.watchDeathButton && refs.watchDeathButton->gameObject()->activeSelf() != onCard)
        offerWatchOnDeathCard(refs, onCard);
}

// At start, the newest match kept in the data folder.
void Game::findKeptRecord() {
    if (!folder) return;
    const std::string dir = folder->file("replays");
    if (files::isSymlink(dir)) return;
    std::string newest;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("match-", 0) == 0 && n.ends_with(".vlr") && n > newest) newest = n;
    }
    if (newest.empty()) return;
    std::string bytes = readOwnRecord((fs::path(dir) / newest).string());
    MatchWatch probe;
    std::string why;
    if (bytes.empty()) return;
    if (probe.open(bytes, assetsHash, options_.botCount, why))
        keptRecord_ = std::move(bytes);
    else
        Log::info("the last match kept in the data folder cannot be watched: " + why);
}

// The stand-ins the watched match's scene talks to; the game's own wait in the watch.
void Game::useStandIns() {
    MatchWatch& w = *watch_;
    w.prefs = std::move(prefs);
    w.analytics = std::move(analytics);
    w.gameService = std::move(gameService);
    auto memory = std::make_unique<MemoryStore>();
    for (const StoredValue& v : w.record.stored) {
        if (v.isText)
            memory->setString(v.key, v.text);
        else
            memory->setInt(v.key, v.number);
    }
    prefs = std::move(memory);
    analytics = std::make_unique<RecordingAnalytics>();
    gameService = std::make_unique<RecordingGameService>();
    Services::setPrefs(prefs.get());
    Services::setAnalytics(analytics.get());
    Services::setGameService(gameService.get());
    w.social = Services::social();
    w.attribution = Services::attribution();
    w.push = Services::push();
    w.urlOpener = Services::urlOpener();
    w.shareSheet = Services::shareSheet();
    w.http = Services::http();
    w.cacheDirectory = Services::cacheDirectory();
    Services::setSocial(nullptr);
    Services::setAttribution(nullptr);
    Services::setPush(nullptr);
    Services::setUrlOpener(nullptr);
    Services::setShareSheet(nullptr);
    Services::setHttp(nullptr);
    Services::setCacheDirectory({});
    Input::get().reset();
}

void Game::restoreServices() {
    MatchWatch& w = *watch_;
    prefs = std::move(w.prefs);
    analytics = std::move(w.analytics);
    gameService = std::move(w.gameService);
    Services::setPrefs(prefs.get());
    Services::setAnalytics(analytics.get());
    Services::setGameService(gameService.get());
    Services::setSocial(w.social);
    Services::setAttribution(w.attribution);
    Services::setPush(w.push);
    Services::setUrlOpener(w.urlOpener);
    Services::setShareSheet(w.shareSheet);
    Services::setHttp(w.http);
    Services::setCacheDirectory(w.cacheDirectory);
    Input::get().reset();
}

// One recorded step; false once the record is played out or its last match has ended.
bool Game::watchStep() {
    MatchWatch& w = *watch_;
    float dt = 0;
    if (w.phase == MatchWatch::Phase::Over || !w.nextStep(dt)) {
        w.phase = MatchWatch::Phase::Over;
        stopWatching();
        return false;
    }
    step(dt);
    // The death card closes the watched match, as it closed the live one.
    if (stats->matchesEnded >= w.record.matchesEnded) {
        w.phase = MatchWatch::Phase::Over;
        stopWatching();
    }
    return true;
}

bool Game::watchFrame(float elapsed) {
    if (arenaPending_) rebuildScene();
    if (!watch_) return false;
    MatchWatch& w = *watch_;
    using Clock = std::chrono::steady_clock;
    bool stepped = false;
    if (w.phase == MatchWatch::Phase::CatchingUp) {
        // Unseen and unheard, in slices of a frame: the last step of each is drawn.
        audio->quiet = true;
        const auto until = Clock::now() + std::chrono::duration<double>(MatchWatch::CATCH_UP_SECONDS);
        for (;;) {
            const bool last = Clock::now() >= until;
            render->setDrawing(last);
            if (!watchStep()) break;
            stepped = true;
            const GameManager* gm = refs.gameManager;
            if (w.phase == MatchWatch::Phase::CatchingUp &&
                stats->matchesEnded + 1 >= w.record.matchesEnded && gm && gm->inGameScene->activeSelf()) {
                w.phase = MatchWatch::Phase::Showing;
                w.shownFrom = w.stepped;
            }
            if (last || w.phase != MatchWatch::Phase::CatchingUp) break;
        }
        if (render) render->setDrawing(true);
        if (audio) audio->quiet = false;
    } else if (w.phase == MatchWatch::Phase::Showing && !w.paused) {
        constexpr float STEP = 1.0f / 60, SLACK = 0.002f;
        const float most = 4.0f * static_cast<float>(w.speed) * STEP;
        w.owed = std::min(w.owed + elapsed * static_cast<float>(w.speed), most);
        while (w.owed >= STEP - SLACK && w.phase == MatchWatch::Phase::Showing) {
            w.owed -= STEP;
            if (!watchStep()) break;
            stepped = true;
        }
    }
    if (watch_ && refs.watchScreen) {
        WatchState state;
        state.watching = true;
        state.catchingUp = w.phase == MatchWatch::Phase::CatchingUp;
        state.progress = w.caughtUp();
        state.paused = w.paused;
        state.speedIndex = w.speed == 4 ? 2 : w.speed == 2 ? 1 : 0;
        showWatchControls(refs, config.style, state);
        // A frame with no step (paused, or between two at 1x) still shows the bar as it is.
        if (!stepped && render) render->redraw();
    }
    return stepped;
}

} // namespace vl
