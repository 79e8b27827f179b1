/*
 * Carries one player's matches, achievement progress and name to the game server and brings
 * leaderboards back. Calls from the game mostly record what is wanted; poll() moves the work on,
 * with one write in flight at a time, board fetches beside it and a separate slot for device
 * transfers. The player is created before any other write, because those are authorised with its
 * id and secret. Matches and achievements stay in the store until the server has answered for
 * them, so a restart takes them up again. Answers pass reachedServer() first, which tells a
 * failure worth retrying from a verdict.
 */
#include "platform/sdk/HttpGameService.h"

#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"
#include "platform/store/KeyValueStore.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace vl {

namespace {

using json = nlohmann::json;

constexpr std::size_t MAX_PLAYER_FILE_BYTES = 4096;
constexpr std::size_t MAX_BOARD_ROWS = 100;
constexpr std::size_t MAX_AROUND_ROWS = 11;
constexpr std::size_t MAX_NAME_BYTES = 64;
constexpr std::size_t MAX_REASON_BYTES = 96; // with its lead-in, a toast's whole line
constexpr std::size_t MAX_ACHIEVEMENTS = 256;

bool isHex(std::string_view s, std::size_t length) {
    return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < bytes) { // no kernel source: still unique enough for an identifier
        std::random_device device;
        for (std::size_t i = got; i < bytes; ++i)
            raw[i] = static_cast<unsigned char>(device());
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v =
            (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += B64[(v >> 6) & 63];
        out += B64[v & 63];
    }
    // One or two bytes left over: the missing ones count as zero bits and their characters become
    // '='. The single byte 0x4D gives 19 and 16, so "TQ==".
    if (i < in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        if (i + 1 < in.size()) v |= (unsigned char)in[i + 1] << 8;
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += i + 1 < in.size() ? B64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Undoes toBase64(): a length that is not a multiple of four, a character outside the alphabet or
// misplaced padding gives nullopt. Empty input decodes to an empty string, so loadQueue() tests
// for that itself.
std::optional<std::string> fromBase64(std::string_view in) {
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        unsigned v = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = in[i + k];
            unsigned d = 0;
            // Padding counts in the last two places of the last group; anywhere else '=' falls
            // through to the alphabet search and fails there.
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                ++pad;
            } else {
                if (pad) return std::nullopt;
                const char* at = std::char_traits<char>::find(B64, 64, c);
                if (!at) return std::nullopt;
                d = static_cast<unsigned>(at - B64);
            }
            v = v << 6 | d;
        }
        out += static_cast<char>(v >> 16);
        if (pad < 2) out += static_cast<char>((v >> 8) & 255);
        if (pad < 1) out += static_cast<char>(v & 255);
    }
    return out;
}

// Text from the server as the player reads it: no control characters, at most `most`
// bytes, never cut inside a character (the JSON parser has checked it is UTF-8).
std::string cleanText(const std::string& text, std::size_t most) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) continue;
        out += static_cast<char>(c);
    }
    if (out.size() > most) {
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first
        // byte. With `most` at 64 and a two-byte character at 63 and 64, out[64] is a continuation
        // and 63 bytes stay.
        std::size_t cut = most;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

std::string cleanName(const std::string& name) { return cleanText(name, MAX_NAME_BYTES); }

// The server's one-line reason, as the player may read it.
std::string reasonOf(const std::string& body) {
    // Parsed without exceptions: a body that is not JSON gives a discarded value, which is no
    // object, so the reason comes back empty.
    const json j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("error") || !j["error"].is_string()) return {};
    return cleanText(j["error"].get<std::string>(), MAX_REASON_BYTES);
}

// A rank or value written as 3.0 is refused, since it is no integer to the parser. A refusal
// leaves `row` as it was.
bool readRow(const json& j, HttpGameService::Row& row) {
    if (!j.is_object()) return false;
    const auto rank = j.find("rank"), name = j.find("name"), value = j.find("value");
    if (rank == j.end() || name == j.end() || value == j.end()) return false;
    if (!rank->is_number_integer() || !name->is_string() || !value->is_number_integer()) return false;
    if (rank->get<int64_t>() < 1) return false;
    row.rank = rank->get<int64_t>();
    row.name = cleanName(name->get<std::string>());
    row.value = value->get<int64_t>();
    return true;
}

// One bad row fails the whole list, though `out` may by then hold the rows before it. parseBoard()
// reads into a local view, so those never reach its caller.
bool readRows(const json& j, std::size_t most, std::vector<HttpGameService::Row>& out) {
    if (!j.is_array() || j.size() > most) return false;
    out.clear();
    for (const json& r : j) {
        HttpGameService::Row row;
        if (!readRow(r, row)) return false;
        out.push_back(std::move(row));
    }
    return true;
}

const char* periodName(HttpGameService::Period p) {
    return p == HttpGameService::Period::Day ? "day" : "all";
}

// One board answer, checked all through before anything of it is used.
bool parseBoard(const json& j, HttpGameService::Board board, HttpGameService::Period period,
                HttpGameService::BoardView& out, std::string& why) {
    // Filled apart from `out`, which changes at the end alone: a board refused halfway leaves the
    // caller's view as it was. The comma in the returns below sets the reason and yields false.
    HttpGameService::BoardView v;
    if (!j.is_object()) return (why = "not a JSON object", false);
    if (!j.contains("board") || j["board"] != HttpGameService::boardName(board))
        return (why = "not the board asked for", false);
    if (!j.contains("period") || j["period"] != periodName(period))
        return (why = "not the period asked for", false);
    if (j.contains("day") && !j["day"].is_null()) {
        if (!j["day"].is_string() || j["day"].get<std::string>().size() != 10)
            return (why = "a bad day", false);
        v.day = j["day"].get<std::string>();
    }
    if (!j.contains("total") || !j["total"].is_number_integer() || j["total"].get<int64_t>() < 0)
        return (why = "no count of players", false);
    v.total = j["total"].get<int64_t>();
    if (!j.contains("top") || !readRows(j["top"], MAX_BOARD_ROWS, v.top))
        return (why = "bad top rows", false);
    if (j.contains("me") && !j["me"].is_null()) {
        HttpGameService::Row me;
        if (!readRow(j["me"], me)) return (why = "a bad row of the player's own", false);
        v.me = std::move(me);
    }
    if (j.contains("around") && !j["around"].is_null() && !readRows(j["around"], MAX_AROUND_ROWS, v.around))
        return (why = "bad rows around the player", false);
    v.known = true;
    out = std::move(v);
    return true;
}

json rowJson(const HttpGameService::Row& r) {
    return {{"rank", r.rank}, {"name", r.name}, {"value", r.value}};
}

// Writes the shape parseBoard() reads, plus "at", so loadBoards() puts a stored board through the
// same checks as one from the server. A field required by one must be written by the other.
json boardJson(const HttpGameService::BoardView& v, HttpGameService::Board b, HttpGameService::Period p) {
    json top = json::array(), around = json::array();
    for (const auto& r : v.top)
        top.push_back(rowJson(r));
    for (const auto& r : v.around)
        around.push_back(rowJson(r));
    return {{"board", HttpGameService::boardName(b)},
            {"period", periodName(p)},
            {"day", v.day.empty() ? json(nullptr) : json(v.day)},
            {"total", v.total},
            {"top", top},
            {"me", v.me ? rowJson(*v.me) : json(nullptr)},
            {"around", around},
            {"at", v.fetchedAtUnix}};
}

std::string boardKey(HttpGameService::Board b, HttpGameService::Period p) {
    return std::string(HttpGameService::BOARD_PREFIX) + HttpGameService::boardName(b) + "." + periodName(p);
}

// Days as the server counts them: UTC.
int64_t utcDay(int64_t unixSeconds) {
    // Division rounds toward zero, so negative times are shifted to round down: -1 gives (-1 -
    // 86399) / 86400 = -1, the day before day 0, while 86399 still gives 0.
    return unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
}

bool readSmallFile(const std::string& path, std::string& out, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return (why = errno == ELOOP ? "it is a symbolic link" : "it cannot be read", false);
    // One byte more than the bound: a file of 4097 bytes or more fills the buffer, which tells it
    // from one of exactly 4096 without asking for its size.
    char buf[MAX_PLAYER_FILE_BYTES + 1];
    std::size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > MAX_PLAYER_FILE_BYTES) return (why = "it is too large", false);
    out.assign(buf, got);
    return true;
}

} // namespace

const char* HttpGameService::boardName(Board b) {
    switch (b) {
    case Board::Survival:
        return "survival";
    case Board::Kills:
        return "kills";
    default:
        return "score";
    }
}

// Reads back what earlier runs kept; no request is made here. An exception is logged and ends the
// loading at that point, so the object exists either way and the game goes on.
HttpGameService::HttpGameService(HttpClient& http, KeyValueStore& store, Options options)
    : http_(http), store_(store), options_(std::move(options)) {
    try {
        jitter_.seed(static_cast<std::uint32_t>(std::random_device{}()));
        loadPlayer();
        loadQueue();
        loadBoards();
        confirmedName_ = store_.getString(NAME_KEY);
        notePlayerName();
    } catch (...) {
        Log::error("online: the game service could not start; it stays offline");
    }
}

HttpGameService::~HttpGameService() {
    try {
        pending_.finishSilently();
    } catch (...) {
    }
}

// Unless an option replaces it, a clock that does not jump when the system time is changed, for
// delays and freshness. Its origin means nothing, so dates come from wallNow().
double HttpGameService::now() const {
    if (options_.now) return options_.now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string HttpGameService::url(std::string_view path) const { return options_.baseUrl + std::string(path); }

// Without a player the headers pass unchanged, so boards can be asked for before one exists. The
// id and secret are read at each call, so a request made after a transfer carries the new ones.
HttpClient::Headers HttpGameService::authorised(HttpClient::Headers headers) const {
    if (hasPlayer()) headers["Authorization"] = "Bearer " + playerId_ + "." + secret_;
    return headers;
}

void HttpGameService::loadPlayer() {
    const std::string& path = options_.playerFile;
    if (path.empty()) return;
    std::error_code ec;
    // exists() follows links and reports a dangling one as missing, so links are asked about
    // first. No file at all is the ordinary first run and passes without a log line.
    if (!files::isSymlink(path) && !std::filesystem::exists(path, ec)) return;
    std::string text, why;
    if (readSmallFile(path, text, why)) {
        const json j = json::parse(text, nullptr, false);
        if (j.is_object() && j.contains("player") && j.contains("secret") && j["player"].is_string() &&
            j["secret"].is_string() && isHex(j["player"].get<std::string>(), 32) &&
            isHex(j["secret"].get<std::string>(), 64)) {
            playerId_ = j["player"].get<std::string>();
            secret_ = j["secret"].get<std::string>();
            return;
        }
        why = "it does not hold a player";
    }
    // Never deleted: the player may want it back; a new player is made on first use.
    if (files::isSymlink(path)) {
        Log::warning("online: the player file is a symbolic link, which the game never follows; a new player "
                     "is made");
        return;
    }
    std::string aside = path + ".damaged";
    for (int n = 1; std::filesystem::exists(aside, ec) || files::isSymlink(aside); ++n)
        aside = path + ".damaged-" + std::to_string(n); // never over an earlier one
    std::filesystem::rename(path, aside, ec);
    Log::warning("online: the player file was not used (" + why + ")" +
                 (ec ? std::string() : "; kept as '" + aside + "'") + "; a new player is made");
}

// Takes up the matches earlier runs left unsent. The bounds are those of submitMatch(), measured
// on the decoded bytes; the base64 in the store is about a third longer.
void HttpGameService::loadQueue() {
    std::vector<std::string> refused;
    for (const std::string& key : store_.keys()) {
        if (key.rfind(QUEUE_PREFIX, 0) != 0) continue;
        const std::string id = key.substr(std::string_view(QUEUE_PREFIX).size());
        std::optional<std::string> bytes = fromBase64(store_.getString(key));
        // A record over the total is skipped without ending the loop: with 900 of 1000 bytes
        // taken, one of 200 is refused and a later one of 50 still fits.
        if (!isHex(id, 32) || !bytes || bytes->empty() || bytes->size() > options_.maxRecordBytes ||
            queue_.size() >= options_.maxQueued || queuedBytes_ + bytes->size() > options_.maxQueuedBytes) {
            refused.push_back(key);
            continue;
        }
        queuedBytes_ += bytes->size();
        queue_.push_back({id, std::move(*bytes)});
    }
    if (!refused.empty()) {
        // Left in the store, unread: nothing is lost, nothing unreadable is sent.
        Log::warning(
            "online: " + std::to_string(refused.size()) +
            " stored matches to send were not readable or over the queue's bounds; they stay stored, "
            "unsent");
    }
}

// Brings back the last known boards before the server has answered. fetchedAt_ stays untouched, so
// a board read from the store does not count as a recent fetch.
void HttpGameService::loadBoards() {
    for (Board b : {Board::Score, Board::Survival, Board::Kills}) {
        for (Period p : {Period::All, Period::Day}) {
            const std::string key = boardKey(b, p);
            if (!store_.hasKey(key)) continue;
            const json j = json::parse(store_.getString(key), nullptr, false);
            std::string why;
            BoardView v;
            if (!parseBoard(j, b, p, v, why) || !j.contains("at") || !j["at"].is_number_integer()) {
                Log::warning("online: the kept " + key + " was not readable and is not shown");
                continue;
            }
            v.fetchedAtUnix = j["at"].get<int64_t>();
            slot(b, p) = std::move(v);
        }
    }
    forgetOldDays();
    const std::string achievements = store_.getString(ACHIEVEMENTS_KEY);
    if (!achievements.empty()) {
        const json j = json::parse(achievements, nullptr, false);
        if (j.is_object() && j.size() <= MAX_ACHIEVEMENTS) {
            for (const auto& [id, percent] : j.items()) {
                if (percent.is_number() && std::isfinite(percent.get<double>()))
                    achievements_[id] = std::clamp(percent.get<double>(), 0.0, 100.0);
            }
        }
    }
}

// Asks for the player's current name; the sending is left to startWrite(). An empty, unchanged or
// over-long name leaves the last one standing. poll() does not call this, so a new name is noticed
// at the next sign-in, match or board refresh.
void HttpGameService::notePlayerName() {
    if (!options_.playerName) return;
    std::string name = options_.playerName();
    if (name.empty() || name.size() > 256 || name == wantedName_) return;
    wantedName_ = std::move(name);
    if (wantedName_ != refusedName_) nameProblem_.clear();
}

// ---- GameService ------------------------------------------------------------------

void HttpGameService::authenticate(Done done) {
    try {
        // Success here means the wish was noted, not that the server answered: startWrite()
        // creates the player once wantPlayer_ is set, and a failed attempt is retried from poll().
        wantPlayer_ = true;
        notePlayerName();
        pending_.push([] { return true; }, std::move(done));
    } catch (...) {
    }
}

// Neither argument is used and nothing is sent: what the server gets of a match is the record
// given to submitMatch().
void HttpGameService::reportScore(std::string_view, int64_t, Done done) {
    try {
        pending_.push([] { return true; }, std::move(done));
    } catch (...) {
    }
}

void HttpGameService::reportProgress(std::string_view achievementId, double percent, Done done) {
    try {
        bool ok = false;
        // NaN is turned away before std::clamp, whose comparisons it would slip through; infinity
        // becomes 100 or 0.
        if (!std::isnan(percent) && !achievementId.empty() && achievementId.size() <= 128) {
            auto it = achievements_.find(achievementId);
            if (it != achievements_.end() || achievements_.size() < MAX_ACHIEVEMENTS) {
                double& known = achievements_[std::string(achievementId)];
                // Progress waiting to be sent does not go down: 25 after 40 stays 40, and -5
                // counts as 0.
                known = std::max(known, std::clamp(percent, 0.0, 100.0));
                saveAchievements();
                wantPlayer_ = true;
                ok = true;
            }
        }
        pending_.push([ok] { return ok; }, std::move(done));
    } catch (...) {
    }
}

void HttpGameService::submitMatch(std::string recordBytes, Done done) {
    try {
        // Tells that the match is queued, not that it was sent. It is copied into the closure
        // because the answer is delivered by a later poll().
        bool ok = false;
        if (recordBytes.empty() || recordBytes.size() > options_.maxRecordBytes) {
            Log::warning("online: a match record of " + std::to_string(recordBytes.size()) +
                         " bytes is not sent");
        } else if (queue_.size() >= options_.maxQueued ||
                   queuedBytes_ + recordBytes.size() > options_.maxQueuedBytes) {
            Log::warning("online: the queue of matches to send is full; this match is not kept");
        } else {
            // Sixteen random bytes give the 32 digits loadQueue() expects. The id names the stored
            // copy and goes out as Submission-Id, the same on a retry.
            Queued q{randomHex(16), std::move(recordBytes)};
            // A large record is saved on the worker thread: the frame never waits for it.
            store_.replaceAside(QUEUE_PREFIX + q.id, toBase64(q.bytes), {});
            queuedBytes_ += q.bytes.size();
            queue_.push_back(std::move(q));
            wantPlayer_ = true;
            notePlayerName();
            ok = true;
        }
        pending_.push([ok] { return ok; }, std::move(done));
    } catch (...) {
    }
}

// Rewrites the whole table, or removes the key when nothing waits. `replace` matters because an id
// with broken UTF-8 would otherwise make dump() throw.
void HttpGameService::saveAchievements() {
    json j = json::object();
    for (const auto& [id, percent] : achievements_)
        j[id] = percent;
    if (achievements_.empty())
        store_.remove(ACHIEVEMENTS_KEY);
    else
        store_.setString(ACHIEVEMENTS_KEY, j.dump(-1, ' ', false, json::error_handler_t::replace));
}

int HttpGameService::refusedMatches() const { return store_.getInt(REFUSED_COUNT); }

// ---- the frame --------------------------------------------------------------------

void HttpGameService::poll() {
    try {
        // Delivered ahead of the hold check below, so callers get their outcomes even while the
        // network work is held.
        pending_.deliver();
        if (playerWrite_.ready()) {
            const std::optional<std::string> why = playerWrite_.take();
            if (!why || !why->empty())
                Log::error("online: the player file was not saved (" + (why ? *why : std::string("failed")) +
                           "); this run goes on with the player");
        }
        // While held, no write starts and no answer is read; requests already sent are not looked
        // at until the hold ends.
        if (options_.holdWhile && options_.holdWhile()) return;
        pumpWrites();
        pumpBoards();
        if (transfer_ && transfer_->isDone()) finishTransfer();
    } catch (...) {
        // A failure of this service never stops the frame; the next poll tries again.
    }
}

// One line per run of failures: a server that keeps failing does not fill the log.
void HttpGameService::problem(const std::string& text) {
    if (!lastProblem_.empty()) return;
    lastProblem_ = text;
    Log::warning("online: " + text);
}

void HttpGameService::succeeded() {
    if (offline_ || !lastProblem_.empty()) {
        if (offline_) Log::info("online: the game server answers again");
        lastProblem_.clear();
    }
    offline_ = false;
}

// An answer from the server itself (of any status but a failure of its own).
bool HttpGameService::reachedServer(const HttpRequest& r) {
    // Status 0 means no answer came at all. A 4xx other than 408 and 429 returns true, for the
    // caller to judge as a verdict on this request.
    const long s = r.status();
    if (s == 0) {
        offline_ = true;
        problem("the game server is out of reach (" + r.error() + "); trying again later");
        return false;
    }
    if (s < 400 && !r.error().empty()) { // cut off: too large, too slow
        problem("the game server's answer was not usable (" + r.error() + "); trying again later");
        return false;
    }
    if (s >= 500 || s == 408 || s == 429) {
        // A 503 marks the server offline; a 429 or 408 proves it is there and clears the mark, but
        // still counts as a failure to retry.
        offline_ = s >= 500;
        problem("the game server answered " + std::to_string(s) + "; trying again later");
        return false;
    }
    return true;
}

void HttpGameService::failedWrite() {
    ++failures_;
    // Doubles with each failure in a row: with a first delay of 5 seconds the third gives 5 * 2^2
    // = 20. Capping the exponent at 20 keeps the power finite however long the server is away.
    const double base = options_.firstRetrySeconds * std::pow(2.0, std::min(failures_ - 1, 20));
    const double delay = std::min(options_.maxRetrySeconds, base);
    // Spreads retries so that many devices do not come back together; 20 seconds become 16 to 24.
    // It is applied after the cap, so the wait can pass maxRetrySeconds by up to a fifth.
    std::uniform_real_distribution<double> spread(0.8, 1.2);
    retryAt_ = now() + delay * spread(jitter_);
}

void HttpGameService::pumpWrites() {
    // One write at a time: a later poll() starts the next, so an answer can decide what follows
    // it, such as a new player's id or a longer delay.
    if (write_) {
        if (!write_->isDone()) return;
        finishWrite();
        return;
    }
    if (now() < retryAt_) return;
    startWrite();
}

void HttpGameService::startWrite() {
    static const HttpClient::Headers JSON_BODY{{"Content-Type", "application/json"}};
    if (!hasPlayer()) {
        // No player is made on the server until something needs one: a call that set wantPlayer_,
        // or work left from an earlier run.
        if (!wantPlayer_ && queue_.empty() && achievements_.empty()) return;
        job_ = Job::CreatePlayer;
        write_ = http_.post(url("/v1/players"), {}, {}, &options_.limits);
        return;
    }
    // A name already accepted or refused is not sent again, so a refusal cannot hold up the
    // matches behind it.
    if (!wantedName_.empty() && wantedName_ != confirmedName_ && wantedName_ != refusedName_) {
        job_ = Job::Name;
        sentName_ = wantedName_;
        write_ = http_.put(url("/v1/players/me/name"), authorised(JSON_BODY),
                           json{{"name", sentName_}}.dump(-1, ' ', false, json::error_handler_t::replace),
                           &options_.limits);
        return;
    }
    if (!queue_.empty()) {
        job_ = Job::Match;
        // The record stays at the front until it is answered for; submitMatch() adds at the back,
        // so the front is still this one then.
        const Queued& q = queue_.front();
        write_ =
            http_.post(url("/v1/matches"),
                       authorised({{"Content-Type", "application/octet-stream"}, {"Submission-Id", q.id}}),
                       q.bytes, &options_.limits);
        return;
    }
    if (!achievements_.empty()) {
        job_ = Job::Achievement;
        const auto& [id, percent] = *achievements_.begin();
        sentAchievement_ = id;
        sentPercent_ = percent;
        write_ = http_.post(url("/v1/achievements"), authorised(JSON_BODY),
                            json{{"achievement", id}, {"percent", percent}}.dump(
                                -1, ' ', false, json::error_handler_t::replace),
                            &options_.limits);
    }
}

void HttpGameService::finishWrite() {
    // The slot is emptied before the answer is handled, so an exception in a handler cannot block
    // later writes.
    std::unique_ptr<HttpRequest> r = std::move(write_);
    const Job job = std::exchange(job_, Job::None);
    if (!reachedServer(*r)) {
        failedWrite();
        return;
    }
    // Caught before the handlers, where a 401 would pass for a refusal: onMatchAnswer() would set
    // the match aside for good.
    if (r->status() == 401) {
        // Another device took the player over, or the server lost it: nothing sent is lost.
        problem("the game server does not know this player; trying again later");
        failedWrite();
        return;
    }
    switch (job) {
    case Job::CreatePlayer:
        onPlayerCreated(*r);
        break;
    case Job::Name:
        onNameAnswer(*r);
        break;
    case Job::Match:
        onMatchAnswer(*r);
        break;
    case Job::Achievement:
        onAchievementAnswer(*r);
        break;
    case Job::None:
        break;
    }
}

void HttpGameService::onPlayerCreated(const HttpRequest& r) {
    const json j = json::parse(r.body(), nullptr, false);
    const bool good = r.status() / 100 == 2 && j.is_object() && j.contains("player") &&
                      j.contains("secret") && j["player"].is_string() && j["secret"].is_string() &&
                      isHex(j["player"].get<std::string>(), 32) && isHex(j["secret"].get<std::string>(), 64);
    if (!good) {
        problem(r.status() / 100 == 2 ? "the game server's new player was not understood; trying again later"
                                      : "the game server made no player (" + std::to_string(r.status()) +
                                            "); trying again later");
        failedWrite();
        return;
    }
    playerId_ = j["player"].get<std::string>();
    secret_ = j["secret"].get<std::string>();
    failures_ = 0;
    succeeded();
    // The id is in use at once; the file follows in the background, and poll() reports if that
    // fails. claimQueued() needs the id set above, which it passes to claimRecord.
    keepPlayer();
    claimQueued();
}

// Matches played before the server made the player are this device's own: they go as
// the player's (the server ranks a record only for the player it names).
void HttpGameService::claimQueued() {
    if (!options_.claimRecord || playerId_.empty()) return;
    // No match is in flight here, as the one write slot was just used to create the player, so the
    // queued records may be changed.
    for (Queued& q : queue_) {
        std::string claimed = options_.claimRecord(q.bytes, playerId_);
        if (claimed.empty() || claimed == q.bytes || claimed.size() > options_.maxRecordBytes) continue;
        // The total follows the new size and is worked out before the move: 300 held, with 100
        // becoming 120, gives 300 - 100 + 120 = 320.
        queuedBytes_ = queuedBytes_ - q.bytes.size() + claimed.size();
        q.bytes = std::move(claimed);
        store_.replaceAside(QUEUE_PREFIX + q.id, toBase64(q.bytes), {});
    }
}

// Written whole on the one worker thread, after any write of it still landing.
void HttpGameService::keepPlayer() {
    if (options_.playerFile.empty()) return;
    const std::string text = json{{"player", playerId_}, {"secret", secret_}}.dump();
    // The task owns copies of the path and the text, so the worker does not touch this object. An
    // empty result means success, which is how poll() reads it.
    playerWrite_ = BackgroundTask<std::string>([path = options_.playerFile, text] {
        std::string error;
        return files::replaceFile(path, text.data(), text.size(), error) ? std::string() : error;
    });
}

void HttpGameService::onNameAnswer(const HttpRequest& r) {
    if (r.status() / 100 == 2) {
        const json j = json::parse(r.body(), nullptr, false);
        // The name sent is confirmed, not the one wanted now; if they differ, startWrite() sends
        // the newer one. This holds even when the body is unreadable, as the status already said
        // yes.
        confirmedName_ = sentName_;
        store_.setString(NAME_KEY, confirmedName_);
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
            problem("the game server's answer to the name was not understood");
        else
            succeeded();
        nameProblem_.clear();
        failures_ = 0;
        return;
    }
    // A refusal of this very name: it is not sent again until the player changes it.
    refusedName_ = sentName_;
    const std::string reason = reasonOf(r.body());
    nameProblem_ = "Name not taken online" + (reason.empty() ? std::string() : ": " + reason);
    problem("the game server refused the player's name (" + std::to_string(r.status()) + ")");
    failures_ = 0;
}

void HttpGameService::onMatchAnswer(const HttpRequest& r) {
    if (queue_.empty()) return;
    const long s = r.status();
    // 409 is taken as settled too: the match leaves the queue and is not counted as refused.
    if (s / 100 == 2 || s == 409) {
        const Queued& q = queue_.front();
        store_.remove(QUEUE_PREFIX + q.id);
        queuedBytes_ -= q.bytes.size();
        queue_.pop_front();
        failures_ = 0;
        succeeded();
        return;
    }
    const std::string reason = reasonOf(r.body());
    setAsideFront(reason.empty() ? "status " + std::to_string(s) : reason);
    failures_ = 0;
}

void HttpGameService::setAsideFront(const std::string& reason) {
    Queued q = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= q.bytes.size();
    std::vector<std::string> kept;
    for (const std::string& key : store_.keys())
        if (key.rfind(REFUSED_PREFIX, 0) == 0) kept.push_back(key);
    // The newest few are kept to look into; the count keeps them all.
    std::vector<std::string> dropped;
    // Leaves room for the new one: with keptRefused at 3 and three kept, 3 + 1 > 3 drops one, and
    // two plus this match make three.
    while (!kept.empty() && kept.size() + 1 > options_.keptRefused) {
        dropped.push_back(kept.front());
        kept.erase(kept.begin());
    }
    // The queue's copy goes too, or loadQueue() would send the match again after a restart.
    dropped.push_back(QUEUE_PREFIX + q.id);
    store_.replaceAside(options_.keptRefused > 0 ? REFUSED_PREFIX + q.id : std::string(), toBase64(q.bytes),
                        dropped);
    store_.setInt(REFUSED_COUNT, store_.getInt(REFUSED_COUNT) + 1);
    Log::warning("online: the game server refused a match (" + reason + "); it is set aside, not sent again");
}

void HttpGameService::onAchievementAnswer(const HttpRequest& r) {
    auto it = achievements_.find(sentAchievement_);
    // Sent or refused for good, it is done with unless it went up meanwhile.
    if (it != achievements_.end() && it->second <= sentPercent_) achievements_.erase(it);
    if (r.status() / 100 != 2)
        problem("the game server refused achievement progress (" + std::to_string(r.status()) + ")");
    else
        succeeded();
    saveAchievements();
    failures_ = 0;
}

// ---- moving to another device -----------------------------------------------------

std::string HttpGameService::transferCode(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) || code.size() == 8) return {};
        code += c;
    }
    if (code.size() != 8) return {};
    return code.substr(0, 4) + "-" + code.substr(4);
}

void HttpGameService::requestTransferCode(CodeDone done) {
    try {
        // One transfer at a time, since both kinds share transfer_, transferDone_ and redeeming_.
        // Without a player the request fails now, but wantPlayer_ lets a later try succeed.
        if (transfer_ || !hasPlayer()) {
            wantPlayer_ = true;
            const std::string why =
                transfer_ ? "a code is on its way" : "not connected to the game server yet";
            // The refusal travels through pending_, so the callback runs from poll() and not
            // inside this call.
            pending_.push([] { return false; },
                          [done, why](bool) {
                              if (done) done(false, why);
                          });
            return;
        }
        redeeming_ = false;
        transferDone_ = std::move(done);
        transfer_ = http_.post(url("/v1/players/me/transfer"),
                               authorised({{"Content-Type", "application/json"}}), "{}", &options_.limits);
    } catch (...) {
    }
}

void HttpGameService::redeemTransferCode(std::string_view typed, CodeDone done) {
    try {
        const std::string code = transferCode(typed);
        // A mistyped code is refused without asking the server. No player is needed on this
        // device, so the request below carries no authorisation.
        if (transfer_ || code.empty()) {
            const std::string why = transfer_ ? "a code is on its way" : "a code is eight letters and digits";
            pending_.push([] { return false; },
                          [done, why](bool) {
                              if (done) done(false, why);
                          });
            return;
        }
        redeeming_ = true;
        redeemCode_ = code;
        transferDone_ = std::move(done);
        transfer_ = http_.post(url("/v1/transfer"), {{"Content-Type", "application/json"}},
                               json{{"code", code}}.dump(), &options_.limits);
    } catch (...) {
    }
}

void HttpGameService::finishTransfer() {
    // Both are moved out before the callback runs, so it may start another transfer from inside.
    std::unique_ptr<HttpRequest> r = std::move(transfer_);
    CodeDone done = std::move(transferDone_);
    auto answer = [&](bool ok, const std::string& text) {
        if (done) done(ok, text);
    };
    if (!reachedServer(*r)) return answer(false, "the game server cannot be reached");
    const json j = json::parse(r->body(), nullptr, false);
    if (r->status() / 100 != 2) {
        const std::string reason = reasonOf(r->body());
        return answer(false, reason.empty() ? "the game server refused the code" : reason);
    }
    succeeded();
    if (!redeeming_) {
        // The code must already be in the form transferCode() gives, as "AB12-CD34"; "ab12cd34" is
        // refused.
        const bool good = j.is_object() && j.contains("code") && j["code"].is_string() &&
                          transferCode(j["code"].get<std::string>()) == j["code"].get<std::string>();
        if (!good) {
            problem("the game server's transfer code was not understood");
            return answer(false, "the game server's answer was not understood");
        }
        return answer(true, j["code"].get<std::string>());
    }
    const bool good = j.is_object() && j.contains("player") && j.contains("secret") &&
                      j["player"].is_string() && j["secret"].is_string() &&
                      isHex(j["player"].get<std::string>(), 32) && isHex(j["secret"].get<std::string>(), 64);
    if (!good) {
        problem("the game server's moved player was not understood");
        return answer(false, "the game server's answer was not understood");
    }
    playerId_ = j["player"].get<std::string>();
    secret_ = j["secret"].get<std::string>();
    keepPlayer();
    // The moved player keeps the name it has online until this device's name changes.
    confirmedName_ = wantedName_;
    store_.setString(NAME_KEY, confirmedName_);
    // The player's own rows belong to the former id. Zero means never fetched to refreshBoards(),
    // so its next call asks again.
    fetchedAt_.fill(0);
    Log::info("online: this device now plays as the player moved from another device");
    answer(true, redeemCode_);
}

// ---- boards -----------------------------------------------------------------------

int64_t HttpGameService::wallNow() const {
    return options_.wallClock ? options_.wallClock() : static_cast<int64_t>(std::time(nullptr));
}

// Yesterday's board is not today's: a day board kept from an earlier UTC day is let go.
void HttpGameService::forgetOldDays() {
    for (Board b : {Board::Score, Board::Survival, Board::Kills}) {
        BoardView& v = slot(b, Period::Day);
        // Unequal, not earlier, so a clock set back by a day also lets the board go. A board
        // fetched at 86399 is gone at 86400, one second later, as the day went from 0 to 1.
        if (v.known && utcDay(v.fetchedAtUnix) != utcDay(wallNow())) {
            v = BoardView{};
            ++boardsVersion_;
        }
    }
}

void HttpGameService::refreshBoards(Period period) {
    try {
        forgetOldDays();
        wantPlayer_ = true;
        notePlayerName();
        const double t = now();
        if (t < boardsRetryAt_) return;
        for (Board b : {Board::Score, Board::Survival, Board::Kills}) {
            const std::size_t i = index(b, period);
            const bool running = std::any_of(fetches_.begin(), fetches_.end(), [&](const BoardFetch& f) {
                return f.board == b && f.period == period;
            });
            // Skips a board being fetched now or fetched within boardsFreshSeconds: with 60 there,
            // one from 45 seconds ago is left alone.
            if (running || (fetchedAt_[i] > 0 && t - fetchedAt_[i] < options_.boardsFreshSeconds)) continue;
            const std::string path =
                std::string("/v1/boards/") + boardName(b) + "?period=" + periodName(period);
            fetches_.push_back({b, period, http_.get(url(path), authorised({}), &options_.limits)});
        }
    } catch (...) {
    }
}

bool HttpGameService::fetchingBoards() const { return !fetches_.empty(); }

// Refers to the live slot, which poll() and refreshBoards() may overwrite; copy it to keep it.
const HttpGameService::BoardView& HttpGameService::board(Board b, Period p) const {
    return boards_[index(b, p)];
}

void HttpGameService::pumpBoards() {
    if (fetches_.empty()) return;
    // Finished requests are reset here and erased afterwards, so the list does not change under
    // the loop.
    for (BoardFetch& f : fetches_) {
        if (f.request && f.request->isDone()) {
            finishBoard(f);
            f.request.reset();
        }
    }
    std::erase_if(fetches_, [](const BoardFetch& f) { return !f.request; });
}

void HttpGameService::finishBoard(BoardFetch& f) {
    const HttpRequest& r = *f.request;
    if (!reachedServer(r)) {
        boardsRetryAt_ = now() + options_.firstRetrySeconds;
        return;
    }
    const json j = json::parse(r.body(), nullptr, false);
    BoardView v;
    std::string why;
    if (r.status() != 200) {
        problem(std::string("the game server gave no ") + boardName(f.board) + " board (" +
                std::to_string(r.status()) + ")");
        return;
    }
    if (j.is_discarded()) why = "not JSON";
    if (!why.empty() || !parseBoard(j, f.board, f.period, v, why)) {
        problem("a board from the game server was not understood (" + why + "); the last one is kept");
        boardsRetryAt_ = now() + options_.firstRetrySeconds;
        return;
    }
    v.fresh = true;
    // Set before the board is stored, because boardJson() writes it as "at" and loadBoards() needs
    // it to judge the day.
    v.fetchedAtUnix = wallNow();
    store_.setString(boardKey(f.board, f.period),
                     boardJson(v, f.board, f.period).dump(-1, ' ', false, json::error_handler_t::replace));
    slot(f.board, f.period) = std::move(v);
    fetchedAt_[index(f.board, f.period)] = now();
    ++boardsVersion_;
    succeeded();
}

} // namespace vl
