// vorlance: the game in a window, or headless on a fixed clock.

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <sys/stat.h>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "app/NotifyCommand.h"
#include "app/Replay.h"
#include "app/Window.h"
#include "base/DailyArena.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/HugePages.h"
#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/store/DataFolder.h"
#include "services/Utils2.h"

namespace {

// Turns the command line into one of four jobs: hand a notification to a running game, replay a
// match record, run the game headless on a fixed clock, or play it in a window. Parsing fills one
// Args and either settles the exit code itself or lets main go on to choose the job. The headless
// run builds a game, steps it in a loop until a frame, match or signal limit, then prints its
// counters and turns them into the exit code. The signal handler and that loop share a single stop
// flag. Numbers are checked while parsing, so later code uses them without checking again.
const char* USAGE =
    "usage: vorlance [options]\n"
    "  (no options)       play in a window\n"
    "  --headless         run the scene with no window on a fixed 1/60 s clock and print a summary\n"
    "  --frames N         frames to run headless (default 600; no limit with --matches alone)\n"
    "  --minutes M        minutes of game time to run headless (overrides --frames)\n"
    "  --seed S           seed of the match's random source (headless default 1; the window draws\n"
    "                     a fresh one at each start, kept in its match records)\n"
    "  --daily YYYY-MM-DD headless: play the daily arena of that day (UTC), as the DAILY button does:\n"
    "                     its seed, its match started at once; the run ends with that match\n"
    "  --bots N           headless: field N bots (1 to 4000) instead of the scene file's bot.count;\n"
    "                     the arena and the pools grow with them\n"
    "  --autopilot        press play and steer the player's knight with a seeded script\n"
    "  --away SECONDS     headless: after each match the app spends this long in the background\n"
    "                     (local time), as a phone's player leaves and comes back\n"
    "  --matches N        with --autopilot: play until N matches have ended (or --frames or --minutes\n"
    "                     run out, when given)\n"
    "  --data-dir DIR     keep preferences, logs and analytics in DIR instead of the user's data folder\n"
    "                     (headless runs without it store nothing, so they never touch a player's records)\n"
    "  --assets DIR       read scene.json and nickNames.txt from DIR\n"
    "  --size WxH         window size in points (default 1280x720)\n"
    "  --software         draw with the software renderer instead of the GPU's\n"
    "  --safe-area T,R,B,L  points at the top, right, bottom and left edges the display\n"
    "                     keeps (a notch, rounded corners); the screens keep clear of them\n"
    "  --open-url ADDRESS start as opened through the link ADDRESS (vorlance:...), as a desktop link\n"
    "                     handler does; with nothing after it, no link\n"
    "  --replay FILE      play a match record (DATA/replays/*.vlr) again with no window and say in one\n"
    "                     line whether it reproduced its records, or where it first differs\n"
    "  --notify JSON      hand one notification ({\"title\":...,\"body\":...,\"additionalData\":{...}})\n"
    "                     to the game running on the data folder (--data-dir, or the user's), and exit\n"
    "  --help             show this text\n"
    "exit codes: 0 done; 1 cannot start (or a record that cannot be read); 2 bad command line;\n"
    "            3 a headless check failed (or a record that did not reproduce);\n"
    "            4 the data folder is in use by another Vorlance (one game per data folder)\n";

// A whole decimal number within [min, max]; anything else (signs, spaces,
// overflow, trailing text) is refused rather than wrapped or cut.
bool parseCount(const char* text, long long min, long long max, long long& out) {
    // strtoll would skip leading spaces and accept a plus sign, so the first character is tested
    // here. A minus gets through and is left to the range check: "-5" parses and then falls below
    // a minimum of 0. The cast matters because isdigit is undefined for a negative char.
    if (!text || !*text || !(std::isdigit(static_cast<unsigned char>(*text)) || *text == '-')) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // Overflow shows only in errno, which is why it is cleared before the call. Trailing text
    // shows in end: "12abc" stops at the "a". On refusal out keeps its old value.
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

// WIDTHxHEIGHT, each part checked on its own.
bool parseSize(const char* text, int& w, int& h) {
    // A null text becomes an empty string, which has no x in it and is refused below.
    const std::string s = text ? text : "";
    // The first x splits the text, so "1280x720" gives 1280 and 720, while "1280x720x2" leaves
    // "720x2" as the height, which parseCount refuses for its trailing text.
    const std::size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    long long pw = 0, ph = 0;
    if (!parseCount(s.substr(0, x).c_str(), 320, 8192, pw) ||
        !parseCount(s.substr(x + 1).c_str(), 240, 8192, ph))
        return false;
    // Written only after both parts have passed, so a bad size never leaves the caller with half
    // of a new one. The bounds keep both well inside an int.
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}

// What the command line asked for, with the defaults of a run without flags. Where -1, 0 or an
// empty string stands for "not given", the code that uses the value tests for it.
struct Args {
    bool headless = false;
    bool autopilot = false;
    long long frames = 600;
    // Kept apart from the number, since --frames 600 and no flag at all leave the same value in
    // frames. With --matches the difference decides whether there is a frame limit.
    bool framesGiven = false;
    long long minutes = -1;
    long long seed = 1;
    // Tells --seed 1 from the default 1: the window draws a fresh seed only when none was given,
    // and --replay and --daily refuse a given one.
    bool seedGiven = false;
    std::string daily; // the daily arena's day; empty: the open arena
    std::string replay;
    long long matches = -1;
    long long bots = 0; // 0: the scene file's
    double away = -1;   // seconds in the background after each match; negative: none
    std::string dataDir;
    std::string assetsDir;
    int width = 1280, height = 720;
    bool software = false;
    vl::Insets safeArea;
    std::string openUrl;
    // A flag of its own, so that an empty notification text still counts as --notify having been
    // used.
    bool notify = false;
    std::string notification;
    bool playFlags = false; // any flag of a game to run, which --notify does not start
};

// Reads the flags from left to right into a. Returns the exit code when the program should end now
// (0 after the help text, 2 on a bad line) and -1 when it should go on. The first bad flag ends
// the reading; rules about flags used together wait until all have been read, so their order on
// the line doesn't matter.
int parseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string f = argv[i];
        // Takes the next argument as the flag's value and moves i past it, so the loop doesn't
        // read it as a flag. It takes whatever stands there, even text that begins with dashes.
        // Null means there was none and the message is already printed.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vorlance: %s needs a value\n%s", name, USAGE);
                return nullptr;
            }
            return argv[++i];
        };
        // Set for everything but the flags listed here, so a newly added flag counts as one of a
        // game to run, and is refused beside --notify, unless it is added to this list.
        if (f != "--help" && f != "-h" && f != "--data-dir" && f != "--notify") a.playFlags = true;
        if (f == "--help" || f == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (f == "--open-url") {
            // A desktop launcher opening the game with no address drops its %u and leaves
            // the flag last; anything after it is the address, checked when the game starts.
            if (i + 1 < argc) a.openUrl = argv[++i];
        } else if (f == "--notify") {
            const char* v = value("--notify");
            if (!v) return 2;
            a.notify = true;
            a.notification = v;
        } else if (f == "--headless") {
            a.headless = true;
        } else if (f == "--autopilot") {
            a.autopilot = true;
        } else if (f == "--frames" || f == "--minutes" || f == "--seed" || f == "--matches") {
            const char* v = value(f.c_str());
            if (!v) return 2;
            // Four flags share one check and differ only in where the number goes and in its
            // range. The last branch stands for --matches, so another flag joining this group
            // needs a branch of its own.
            long long* target = f == "--frames"    ? &a.frames
                                : f == "--minutes" ? &a.minutes
                                : f == "--seed"    ? &a.seed
                                                   : &a.matches;
            // The seed's upper bound equals the mask main puts on a drawn seed, so any seed the
            // window drew can be given back through --seed.
            long long max = f == "--seed" ? 9007199254740991LL : 100000000LL;
            // Zero is allowed for frames and seed. Minutes and matches start at 1, so a given
            // value can't be mistaken for their "not given" of -1.
            long long min = f == "--frames" || f == "--seed" ? 0 : 1;
            if (!parseCount(v, min, max, *target)) {
                std::fprintf(stderr, "vorlance: %s wants a whole number from %lld to %lld, not \"%s\"\n",
                             f.c_str(), min, max, v);
                return 2;
            }
            if (f == "--frames") a.framesGiven = true;
            if (f == "--seed") a.seedGiven = true;
        } else if (f == "--daily") {
            const char* v = value("--daily");
            if (!v) return 2;
            // Checked before it is stored, because runHeadless derives the seed from this text.
            if (!vl::DailyArena::isDate(v)) {
                std::fprintf(
                    stderr, "vorlance: --daily wants a day written YYYY-MM-DD, from 1970-01-01, not \"%s\"\n",
                    v);
                return 2;
            }
            a.daily = v;
        } else if (f == "--bots") {
            const char* v = value("--bots");
            if (!v) return 2;
            if (!parseCount(v, vl::SceneConfig::MIN_BOTS, vl::SceneConfig::MAX_BOTS, a.bots)) {
                std::fprintf(stderr, "vorlance: --bots wants a whole number from %d to %d, not \"%s\"\n",
                             vl::SceneConfig::MIN_BOTS, vl::SceneConfig::MAX_BOTS, v);
                return 2;
            }
        } else if (f == "--away") {
            const char* v = value("--away");
            if (!v) return 2;
            char* end = nullptr;
            errno = 0;
            a.away = std::strtod(v, &end);
            // The empty text needs its own test: strtod reads nothing from it and leaves end at
            // the terminator, as a full read would. The range is written as a negated "inside"
            // test so that "nan", which strtod accepts, is refused too, since comparisons with it
            // are false.
            if (!*v || !end || *end != '\0' || errno != 0 || !(a.away >= 0 && a.away <= 1e7)) {
                std::fprintf(stderr, "vorlance: --away wants seconds from 0 to 10000000, not \"%s\"\n", v);
                return 2;
            }
        } else if (f == "--size") {
            const char* v = value("--size");
            if (!v) return 2;
            if (!parseSize(v, a.width, a.height)) {
                std::fprintf(
                    stderr, "vorlance: --size wants WIDTHxHEIGHT between 320x240 and 8192x8192, not \"%s\"\n",
                    v);
                return 2;
            }
        } else if (f == "--software") {
            a.software = true;
        } else if (f == "--safe-area") {
            const char* v = value("--safe-area");
            if (!v) return 2;
            vl::Insets& i = a.safeArea;
            char tail = 0;
            // The extra %c catches trailing text: "10,0,0,0" fills four fields, "10,0,0,0x" fills
            // five and is refused. The negated test turns away nan as well, and an infinite edge
            // fails the sums. Each pair of opposite edges must add up to less than 2000 points.
            if (std::sscanf(v, "%f,%f,%f,%f%c", &i.top, &i.right, &i.bottom, &i.left, &tail) != 4 ||
                !(i.top >= 0 && i.right >= 0 && i.bottom >= 0 && i.left >= 0 && i.top + i.bottom < 2000 &&
                  i.left + i.right < 2000)) {
                std::fprintf(stderr,
                             "vorlance: --safe-area wants TOP,RIGHT,BOTTOM,LEFT in points, not \"%s\"\n", v);
                return 2;
            }
        } else if (f == "--replay") {
            const char* v = value("--replay");
            if (!v) return 2;
            a.replay = v;
        } else if (f == "--data-dir" || f == "--assets") {
            const char* v = value(f.c_str());
            if (!v) return 2;
            // An empty string in Args means the flag was not given, so an empty folder would pass
            // for no flag at all: a headless run would then store nothing.
            if (!*v) {
                std::fprintf(stderr, "vorlance: %s wants a folder\n", f.c_str());
                return 2;
            }
            (f == "--data-dir" ? a.dataDir : a.assetsDir) = v;
        } else {
            std::fprintf(stderr, "vorlance: unknown option \"%s\"\n%s", f.c_str(), USAGE);
            return 2;
        }
    }
    if (a.notify && a.playFlags) {
        std::fprintf(stderr, "vorlance: --notify sends a notification and exits; it takes only --data-dir\n");
        return 2;
    }
    if (!a.replay.empty() &&
        (a.headless || a.autopilot || a.seedGiven || a.bots > 0 || !a.dataDir.empty() || !a.daily.empty())) {
        std::fprintf(stderr, "vorlance: --replay takes only --assets: the record holds the rest\n");
        return 2;
    }
    // Only runHeadless passes the bot count on, so the flag is refused elsewhere rather than
    // ignored.
    if (a.bots > 0 && !a.headless) {
        std::fprintf(stderr, "vorlance: --bots sets the bots of a --headless run\n");
        return 2;
    }
    if (!a.daily.empty() && (!a.headless || a.seedGiven || a.bots > 0 || a.matches > 0)) {
        // The day's arena is the same for everyone: its seed, the scene's bots, one match.
        std::fprintf(stderr,
                     "vorlance: --daily plays a day's one match --headless, with no --seed, --bots or "
                     "--matches\n");
        return 2;
    }
    if (a.matches > 0 && !a.autopilot) {
        // Nobody would press play: the run would never end.
        std::fprintf(stderr, "vorlance: --matches needs --autopilot\n");
        return 2;
    }
    // Below every exit code, which is how main tells "go on" from "done, with code 0".
    return -1;
}

// Ctrl-C or a polite kill ends a headless run between frames, so its last
// frame's writes are committed and the summary is printed.
volatile std::sig_atomic_t gStop = 0;
// Does nothing but set the flag, as little else is allowed inside a signal handler. The loop in
// runHeadless sees it before its next step.
extern "C" void onStopSignal(int) { gStop = 1; }

// Builds a game, steps it without a window, prints the summary and returns the exit code: 3 when a
// check on the run failed, 1 or the data folder's code when it could not start. For a failed start
// error holds the message that main prints.
int runHeadless(const Args& a, std::string& error) {
    // Stays null without --data-dir, and then no record of the run is kept at the end.
    std::shared_ptr<vl::DataFolder> folder;
    if (!a.dataDir.empty()) {
        if (int rc = vl::claimDataFolder(a.dataDir, folder, error); rc != 0) {
            // With the folder held by another game, a link that was handed over to that game
            // counts as done, so the exit code is 0. Otherwise the claim's own code goes back to
            // the shell.
            if (rc == vl::EXIT_DATA_FOLDER_IN_USE && vl::handLinkToRunningGame(a.dataDir, a.openUrl))
                return 0;
            return rc;
        }
    }
    vl::GameOptions opt;
    opt.assetsDir = a.assetsDir;
    opt.dataDir = a.dataDir;
    opt.folder = folder;
    const bool daily = !a.daily.empty();
    // A daily run takes its seed from the day alone; a.seed is still the default then, because
    // parseArgs refuses --seed beside --daily.
    const std::uint64_t seed = daily ? vl::DailyArena::seed(a.daily) : static_cast<std::uint64_t>(a.seed);
    opt.seed = seed;
    opt.dailyDate = a.daily;
    opt.botCount = static_cast<int>(a.bots);
    opt.appLink = a.openUrl;
    auto game = vl::Game::create(opt, error);
    if (!game) return 1;
    vl::hugepages::gatherHeap(); // the scene and its pools are made
    vl::Autopilot* pilot = nullptr;
    if (a.autopilot) {
        // The pilot's seed is derived from the match's, so one --seed repeats both, yet the two
        // differ: seed 1 gives 7936. Large seeds wrap around, which is well defined for unsigned
        // numbers. The last argument is the number of matches, or -1 when none was asked for.
        pilot = vl::addAutopilot(*game, seed * 7919u + 17u,
                                 daily           ? 1
                                 : a.matches > 0 ? static_cast<int>(a.matches)
                                                 : -1);
        // The day's match starts with its scene; the pilot only steers it.
        if (daily) pilot->matchesStarted = 1;
    }
    // Both counts are taken before the first step, since the summary reports them as they stood at
    // the start. A manager that does not exist counts as zero.
    const size_t piecesAtStart = vl::PoolManager::Instance ? vl::PoolManager::Instance->activeList.size() : 0;
    const size_t botsAtStart = vl::GameManager::Instance ? vl::GameManager::Instance->knights.size() : 0;
    const float dt = 1.0f / 60.0f;
    // --matches alone runs until that many matches have ended (-1: no frame limit).
    // --daily with --autopilot alone runs until the day's match ends.
    const long long frames = a.minutes > 0 ? a.minutes * 60 * 60
                             : a.framesGiven || (a.matches <= 0 && !(daily && a.autopilot)) ? a.frames
                                                                                            : -1;
    // Lives on this stack frame while Services keeps a pointer to it, so it has to be unset before
    // the function returns. The returns further up all come before it is set.
    vl::OffsetClock clock;
    vl::Services::setLocalClock(&clock);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::uint64_t reported = 0;
    // A negative frames means no limit. --minutes 2 makes 2 * 60 * 60 = 7200 steps. The stop flag
    // is looked at between steps, so a step is never cut short.
    for (long long i = 0; (frames < 0 || i < frames) && !gStop; ++i) {
        game->step(dt);
        const vl::MatchStats& s = *game->stats;
        // The counter is compared with the last value printed, so a match is reported once, right
        // after the step that ended it.
        if (s.matchesEnded != reported) {
            // One line per match, out at once: a script watching a run reads them as they come.
            reported = s.matchesEnded;
            std::printf("match %llu ended: kills %d, score %d, survived %d s\n",
                        static_cast<unsigned long long>(reported), s.lastKills, s.lastScore, s.lastSeconds);
            std::fflush(stdout);
            // The clock moves between the pause and the return, so the absence falls between the
            // two calls. The commit comes last, to take in what both wrote. --away 0 still pauses
            // and resumes, with no time passing.
            if (a.away >= 0) {
                game->scene->applicationPause(true);
                clock.offset += a.away;
                game->scene->applicationPause(false);
                game->commit();
            }
        }
        // Tested after the report and the absence above, so the last match gets both before the
        // run ends.
        if (a.matches > 0 && s.matchesEnded >= static_cast<std::uint64_t>(a.matches)) break;
        if (daily && s.matchesEnded >= 1) break;
    }

    const vl::MatchStats& s = *game->stats;
    auto* gm = vl::GameManager::Instance;
    // Can be zero, as with --frames 0, which is why the kill rate below is guarded against
    // dividing by it.
    double minutes = s.simulatedSeconds / 60.0;
    if (daily) std::printf("daily arena: %s\n", a.daily.c_str());
    std::printf("vorlance headless: %llu frames, %.1f s of game time, seed %llu\n",
                static_cast<unsigned long long>(s.frames), s.simulatedSeconds,
                static_cast<unsigned long long>(seed));
    // The fighters are counted now and the bots before the first step, so the two numbers need not
    // match.
    std::printf("fighters registered: %zu (%zu bots and the player)\n",
                vl::AIManager::Instance ? vl::AIManager::Instance->knights.size() : 0, botsAtStart);
    std::printf("pieces at scene start: %zu\n", piecesAtStart);
    std::printf("pieces in play: %zu (most at once: %zu)\n",
                vl::PoolManager::Instance ? vl::PoolManager::Instance->activeList.size() : 0,
                s.mostPiecesInPlay);
    std::printf("kills: %llu (%.1f per minute), largest spear: %.2f\n",
                static_cast<unsigned long long>(s.kills), minutes > 0 ? s.kills / minutes : 0.0,
                s.largestSpear);
    std::printf("boosts started: %llu, bot edge-zone entries: %llu (%llu bot-frames)\n",
                static_cast<unsigned long long>(s.boostsStarted),
                static_cast<unsigned long long>(s.edgeEntries),
                static_cast<unsigned long long>(s.edgeFrames));
    std::printf("bots entering Farming: %llu, Targetting: %llu\n",
                static_cast<unsigned long long>(s.farmingEntries),
                static_cast<unsigned long long>(s.targettingEntries));
    std::printf("fighter-frames outside the arena: %llu, non-finite positions: %llu\n",
                static_cast<unsigned long long>(s.outOfBounds), static_cast<unsigned long long>(s.notFinite));
    // The player's score and kills come from the game manager as it stands at the end of the run;
    // the figures of each finished match were printed in the loop.
    if (pilot) {
        std::printf("matches started: %d, ended: %llu; player score %d, kills %d\n", pilot->matchesStarted,
                    static_cast<unsigned long long>(s.matchesEnded), gm ? gm->playerScore : 0,
                    gm ? gm->playerKillCount : 0);
    }
    if (a.away >= 0 && vl::Utils2::instance)
        std::printf("app sessions: %d\n", vl::Utils2::instance->SessionCount());
    // Must come before the return: clock is declared after game and so is destroyed first, and
    // nothing in the game's teardown may find a pointer to it.
    vl::Services::setLocalClock(nullptr);
    // Empty when nothing is wrong. The same text is printed and decides, with the two fighter
    // counters, whether the run passes.
    std::string pools = s.poolProblems();
    std::printf("pools: %s\n", pools.empty() ? "every copy accounted for" : pools.c_str());
    std::printf("transform hash: %016llx\n", static_cast<unsigned long long>(s.transformHash));
    if (folder) {
        // The whole run, matches or none, as a record: a bot-only run replays too.
        const std::string bytes = game->recorder->runRecord(*game->prefs);
        if (!bytes.empty()) {
            // A non-empty answer is the reason the record was not kept. It is only logged: the
            // exit code speaks of the run, not of its record.
            if (std::string why = vl::keepMatchRecord(folder->file("replays"), "run.vlr", bytes, {});
                !why.empty())
                vl::Log::warning("the run's record was not kept: " + why);
        }
    }
    // One fighter outside the arena for one frame, one non-finite position or one pool problem is
    // enough for exit code 3.
    return (s.outOfBounds == 0 && s.notFinite == 0 && pools.empty()) ? 0 : 3;
}

// Plays a record file again; one line on standard output (or standard error when it
// cannot be read), nothing written anywhere.
int runReplay(const Args& a) {
    struct stat st {};
    std::string bytes;
    std::string error;
    // Type and size are checked before anything is read, so a folder or a pipe is refused and an
    // oversized file is never loaded into memory.
    if (::stat(a.replay.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "no match record file at '" + a.replay + "'";
    } else if (static_cast<std::size_t>(st.st_size) > vl::MatchRecord::MAX_BYTES) {
        error = "'" + a.replay + "' is larger than a match record can be";
    } else {
        std::ifstream in(a.replay, std::ios::binary);
        bytes.resize(static_cast<std::size_t>(st.st_size));
        // Asks for exactly the size found above. A file that cannot be opened or has become
        // shorter since makes the read fail.
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            error = "cannot read '" + a.replay + "'";
    }
    vl::Log::setSink([](vl::LogLevel, std::string_view) {}); // the one line is the answer
    vl::ReplayOutcome outcome;
    // A false answer means the record could not be played, with the reason in error, and ends in
    // code 1. A record that played but came out differently is an answer too: it prints its line
    // and returns 3.
    if (error.empty() && vl::replayRecord(bytes, a.assetsDir, outcome, error)) {
        std::printf("%s\n", outcome.line().c_str());
        return outcome.reproduced ? 0 : 3;
    }
    std::fprintf(stderr, "vorlance: %s\n", error.c_str());
    return 1;
}

} // namespace

// The order matters: --notify goes first as it needs no assets, the assets folder is settled
// before the replay and both kinds of game use it, and the heap is prepared before a game
// allocates anything.
int main(int argc, char** argv) {
    Args a;
    int rc = parseArgs(argc, argv, a);
    if (rc >= 0) return rc;
    if (a.notify) {
        std::string error;
        // The result serves as the exit code as it is; the message is printed only when it is not
        // 0.
        int sent = vl::sendNotification(a.notification, a.dataDir, error);
        if (sent != 0) std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return sent;
    }
    if (a.assetsDir.empty()) a.assetsDir = vl::defaultAssetsDir(argv[0]);
    if (!a.replay.empty()) return runReplay(a);
    vl::hugepages::prepareHeap();
    if (a.headless) {
        std::string error;
        int ran = runHeadless(a, error);
        if (ran != 0 && !error.empty()) std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return ran;
    }
    // Reached only for the window. A headless run has returned by now with its default seed of 1,
    // so it repeats from one start to the next.
    if (!a.seedGiven) {
        // Each start its own arena; the seed goes into every record of the session.
        std::random_device entropy;
        // Two 32-bit draws fill the high and low halves of 64 bits, and the mask cuts them to the
        // range --seed accepts.
        a.seed = static_cast<long long>(((static_cast<std::uint64_t>(entropy()) << 32) | entropy()) &
                                        9007199254740991ULL);
    }
    return vl::runWindow(a.assetsDir, a.dataDir, static_cast<std::uint64_t>(a.seed), a.autopilot, a.width,
                         a.height, a.openUrl, a.software, a.safeArea);
}
