/*
 * Turns a match record into bytes and back. encodeMatchRecord writes the header in a fixed order,
 * copies in the four sections as they were recorded and closes with a hash of all before it.
 * readMatchRecord goes the other way: size, magic, version and checksum first, then the header,
 * then one decoder for each section, which checks its contents against the header's step count.
 * The put functions here also build the sections while a match runs, so a change to one of them
 * needs the same change in its decoder, and in the version.
 */
#include "app/MatchRecord.h"

#include <cmath>
#include <cstring>

#include "base/DailyArena.h"

#ifndef VL_BUILD_IDENTITY
#define VL_BUILD_IDENTITY "vorlance (unnamed build)"
#endif

namespace vl {

namespace {

// Spelled as single characters so that there is no closing zero: sizeof MAGIC is 8, which is what
// gets written and compared.
constexpr char MAGIC[8] = {'V', 'L', 'R', 'E', 'C', 'O', 'R', 'D'};
constexpr std::size_t CHECKSUM_BYTES = 8;

// The lowest byte goes first whatever the machine's own order: 0x0102 in 2 bytes becomes 02 01.
// Higher bytes are dropped silently, so the width must fit the value.
void putLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}
void putText(std::string& out, std::string_view s) {
    record::putVarint(out, s.size());
    out.append(s);
}
// The exact bits are stored, so a step length comes back as the same float, with no rounding
// through text.
std::uint32_t floatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Reads a record front to back; every read checks the bytes left first.
class Cursor {
public:
    // Holds only a view: the bytes must outlive the cursor.
    explicit Cursor(std::string_view bytes) : s_(bytes) {}
    // at_ moves only after a length check, so it never passes the end and the subtraction cannot
    // wrap.
    [[nodiscard]] std::size_t left() const { return s_.size() - at_; }
    // On short input nothing is consumed and v keeps its old value.
    bool le(std::uint64_t& v, int bytes) {
        if (left() < static_cast<std::size_t>(bytes)) return false;
        v = 0;
        // Through unsigned char first: a plain char of 0x80 or more may be negative and would fill
        // the upper bytes with ones.
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    // Seven bits a byte, the lowest group first, the top bit set while more follow: AC 02 reads as
    // 0x2C + (2 << 7) = 300. After a failure the bytes already read stay consumed, so the caller
    // must give up on the input.
    bool varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (left() == 0) return false;
            const auto b = static_cast<unsigned char>(s_[at_++]);
            // One spelling per number: no trailing zero groups, no bits past 64.
            if ((shift > 0 && b == 0) || (shift == 63 && b > 1)) return false;
            v |= static_cast<std::uint64_t>(b & 0x7fu) << shift;
            if ((b & 0x80u) == 0) return true;
        }
        return false; // longer than any 64-bit number
    }
    bool bytes(std::size_t n, std::string_view& out) {
        if (left() < n) return false;
        out = s_.substr(at_, n);
        at_ += n;
        return true;
    }
    // The length is compared with max before it is narrowed to size_t and before anything is
    // copied, so a false length costs no memory.
    bool text(std::size_t max, std::string& out) {
        std::uint64_t n = 0;
        std::string_view v;
        if (!varint(n) || n > max || !bytes(static_cast<std::size_t>(n), v)) return false;
        out.assign(v);
        return true;
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
};

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& error, const std::string& why) {
    error = "the match record is damaged: " + why;
    return false;
}

bool decodeSteps(MatchRecord& r, std::string& error) {
    Cursor c(r.stepBytes);
    std::uint64_t total = 0;
    while (c.left() > 0) {
        std::uint64_t count = 0, bits = 0;
        if (!c.varint(count) || !c.le(bits, 4)) return fail(error, "a step run is cut short");
        float dt;
        const auto b32 = static_cast<std::uint32_t>(bits);
        std::memcpy(&dt, &b32, sizeof dt);
        // NaN is neither below 0 nor above 1, so only isfinite refuses it. A step of zero length
        // is allowed, a run of zero steps is not.
        if (count == 0 || !std::isfinite(dt) || dt < 0 || dt > 1)
            return fail(error, "a step run is out of range");
        total += count;
        if (total > r.steps) return fail(error, "more steps than the header says");
        r.stepRuns.push_back({dt, static_cast<std::uint32_t>(count)});
    }
    if (total != r.steps) return fail(error, "fewer steps than the header says");
    return true;
}

// The first number of a run holds the count and the boost flag together: 11 is 11 >> 1 = 5
// controls with boost on. The total may stay below the step count, since a step need not read a
// control.
bool decodeControls(MatchRecord& r, std::string& error) {
    Cursor c(r.controlBytes);
    std::uint64_t total = 0;
    while (c.left() > 0) {
        std::uint64_t head = 0, h = 0, v = 0;
        if (!c.varint(head) || !c.le(h, 1) || !c.le(v, 1)) return fail(error, "a control run is cut short");
        // By way of uint8_t and int8_t the byte FF becomes -1.
        PlayerControl pc{static_cast<std::int8_t>(static_cast<std::uint8_t>(h)),
                         static_cast<std::int8_t>(static_cast<std::uint8_t>(v)), (head & 1u) != 0};
        const std::uint64_t count = head >> 1;
        // An int8_t could also be -128; refusing it keeps both axes symmetric, from -127 to 127.
        if (count == 0 || pc.horizontal < -127 || pc.vertical < -127)
            return fail(error, "a control run is out of range");
        total += count;
        // The knight reads its control at most once a step.
        if (total > r.steps) return fail(error, "more controls than steps");
        r.controlRuns.push_back({pc, static_cast<std::uint32_t>(count)});
    }
    return true;
}

// An action's step is the number of steps finished before it, so it must be below the total.
// Several actions may share a step, and their order in the bytes is the order they are played in.
// A new RecordAction value needs the upper bound on kind raised here.
bool decodeActions(MatchRecord& r, std::string& error) {
    Cursor c(r.actionBytes);
    std::uint64_t last = 0;
    while (c.left() > 0) {
        std::uint64_t step = 0, kind = 0, arg = 0;
        if (!c.varint(step) || !c.le(kind, 1) || !c.varint(arg)) return fail(error, "an action is cut short");
        if (step < last || step >= r.steps || kind < 1 || kind > 8 || arg > 0xffffffffu)
            return fail(error, "an action is out of order or of an unknown kind");
        last = step;
        MatchRecord::Action a{static_cast<std::uint32_t>(step),
                              static_cast<RecordAction>(kind),
                              static_cast<std::uint32_t>(arg),
                              {}};
        std::string_view text;
        // Only Typed has bytes after its argument; for the other kinds nothing more is read and
        // the text stays empty.
        if (a.kind == RecordAction::Typed && (arg > MatchRecord::MAX_TEXT || !c.bytes(arg, text)))
            return fail(error, "a typed text is cut short");
        a.text.assign(text);
        r.actions.push_back(std::move(a));
        // The list is bounded by the length of the run: 60 steps allow 60 * 4 + 16 = 256 actions.
        if (r.actions.size() > r.steps * 4ull + 16) return fail(error, "too many actions");
    }
    return true;
}

// The number of checks is not stored but follows from the steps: 650 steps give 650 / 60 = 10
// checks, at 60, 120 and so on to 600, with fighters at 300 and 600. The recorder must therefore
// write one at exactly those steps.
bool decodeChecks(MatchRecord& r, std::string& error) {
    Cursor c(r.checkBytes);
    const std::uint32_t n = r.steps / MatchRecord::WORLD_CHECK_STEPS;
    // Each check takes at least 8 bytes: a hostile count cannot make the list large.
    if (r.checkBytes.size() / 8 < n) return fail(error, "checkpoints are missing");
    r.checks.reserve(n);
    for (std::uint32_t i = 1; i <= n; ++i) {
        MatchRecord::Check k;
        k.step = i * MatchRecord::WORLD_CHECK_STEPS;
        if (!c.le(k.transformHash, 8)) return fail(error, "checkpoints are missing");
        // The fighter interval is a multiple of the world interval; otherwise some fighter checks
        // would fall between two world checks and be missed.
        if (k.step % MatchRecord::FIGHTER_CHECK_STEPS == 0) {
            std::uint64_t count = 0;
            // The count is bounded before it is doubled, so the product cannot overflow. As the
            // bytes left are checked here too, the reads in the loop below cannot fail and their
            // result is ignored.
            if (!c.varint(count) || count > MatchRecord::MAX_FIGHTERS || c.left() < count * 2)
                return fail(error, "a fighter checkpoint is cut short");
            k.fighters.resize(static_cast<std::size_t>(count));
            for (auto& d : k.fighters) {
                std::uint64_t v = 0;
                (void)c.le(v, 2);
                d = static_cast<std::uint16_t>(v);
            }
        }
        r.checks.push_back(std::move(k));
    }
    if (c.left() != 0) return fail(error, "bytes after the last checkpoint");
    return true;
}

} // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const std::string& buildIdentity() {
    static const std::string id = VL_BUILD_IDENTITY;
    return id;
}

namespace record {

// Writes the shortest form, the only one Cursor::varint accepts. 300 becomes AC 02, and 0 is a
// single zero byte.
void putVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80u) {
        out.push_back(static_cast<char>((v & 0x7fu) | 0x80u));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}
void putStepRun(std::string& out, float dt, std::uint32_t count) {
    putVarint(out, count);
    putLe(out, floatBits(dt), 4);
}
// Widened to 64 bits before the shift, so a count of 2^31 or more keeps its top bit.
void putControlRun(std::string& out, PlayerControl c, std::uint32_t count) {
    putVarint(out, (static_cast<std::uint64_t>(count) << 1) | (c.boost ? 1u : 0u));
    out.push_back(static_cast<char>(c.horizontal));
    out.push_back(static_cast<char>(c.vertical));
}
// For Typed the argument is a length and the text must follow at once; putTyped does both.
void putAction(std::string& out, std::uint32_t step, RecordAction kind, std::uint32_t arg) {
    putVarint(out, step);
    out.push_back(static_cast<char>(kind));
    putVarint(out, arg);
}
// The caller cuts the text to MAX_TEXT first: decodeActions refuses the whole record over a longer
// one.
void putTyped(std::string& out, std::uint32_t step, std::string_view text) {
    putAction(out, step, RecordAction::Typed, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}
void putU64(std::string& out, std::uint64_t v) { putLe(out, v, 8); }
void putU16(std::string& out, std::uint16_t v) { putLe(out, v, 2); }
// The multiplication is meant to wrap at 64 bits. Passing an earlier result as h continues that
// hash, so two pieces hashed in turn give the same value as both joined.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h) {
    for (char ch : bytes) {
        h ^= static_cast<unsigned char>(ch);
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace record

// The reader's limits are not checked here. Texts, the number of stored values and the total size
// must already keep to MatchRecord's constants, or the result will not be read back.
std::string encodeMatchRecord(const MatchRecord& r) {
    std::string out;
    out.reserve(256 + r.stepBytes.size() + r.controlBytes.size() + r.actionBytes.size() +
                r.checkBytes.size());
    out.append(MAGIC, sizeof MAGIC);
    putLe(out, r.version, 2);
    putText(out, r.build);
    putLe(out, r.seed, 8);
    putLe(out, static_cast<std::uint32_t>(r.botCount), 4);
    putLe(out, r.assetsHash, 8);
    out.push_back(r.adsEnabled ? 1 : 0);
    std::uint64_t adBits;
    std::memcpy(&adBits, &r.adLoadSeconds, sizeof adBits);
    putLe(out, adBits, 8);
    putText(out, r.dailyDate);
    out.push_back(r.continuedSession ? 1 : 0);
    putText(out, r.owner);
    record::putVarint(out, r.stored.size());
    for (const StoredValue& v : r.stored) {
        putText(out, v.key);
        // This byte tells the reader what follows: 1 for a length and text, 0 for a four-byte
        // number.
        out.push_back(v.isText ? 1 : 0);
        if (v.isText)
            putText(out, v.text);
        else
            putLe(out, static_cast<std::uint32_t>(v.number), 4);
    }
    putLe(out, r.steps, 4);
    putLe(out, r.matchesEnded, 4);
    putLe(out, static_cast<std::uint32_t>(r.records.kills), 4);
    putLe(out, static_cast<std::uint32_t>(r.records.score), 4);
    putLe(out, static_cast<std::uint32_t>(r.records.seconds), 4);
    putLe(out, r.transformHash, 8);
    for (const std::string* s : {&r.stepBytes, &r.controlBytes, &r.actionBytes, &r.checkBytes})
        putText(out, *s);
    // The hash is taken before its own bytes are appended. A new field must be written above this
    // line, or the checksum will not cover it.
    putLe(out, record::fnv1a(out), 8);
    return out;
}

// The result is cleared first and filled as the reading goes on, so after false it holds part of a
// record and must not be used. On success error is left as it was.
bool readMatchRecord(std::string_view bytes, MatchRecord& out, std::string& error) {
    out = MatchRecord{};
    if (bytes.size() > MatchRecord::MAX_BYTES) {
        error = "the match record is larger than " + std::to_string(MatchRecord::MAX_BYTES >> 20) +
                " MB: not one this game wrote";
        return false;
    }
    // The length is tested first so that memcmp never reads past a shorter input.
    if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
        error = "not a Vorlance match record";
        return false;
    }
    Cursor c(bytes.substr(sizeof MAGIC));
    std::uint64_t v = 0;
    if (!c.le(v, 2)) return fail(error, "it is cut short");
    out.version = static_cast<std::uint16_t>(v);
    // The version is judged before the checksum and the layout, so a record of a newer format is
    // named as such and not reported as damaged.
    if (out.version > MatchRecord::VERSION) {
        error = "the match record is of version " + std::to_string(out.version) +
                ", made by a newer game; this one reads version " + std::to_string(MatchRecord::VERSION);
        return false;
    }
    if (out.version == 0) return fail(error, "it has no version");
    // The smallest input that can go on is 8 + 2 + 8 = 18 bytes; with fewer, the subtraction below
    // could cut into the magic and version.
    if (bytes.size() < sizeof MAGIC + 2 + CHECKSUM_BYTES) return fail(error, "it is cut short");
    const std::string_view body = bytes.substr(0, bytes.size() - CHECKSUM_BYTES);
    Cursor tail(bytes.substr(body.size()));
    std::uint64_t sum = 0;
    (void)tail.le(sum, 8);
    if (record::fnv1a(body) != sum) return fail(error, "cut short or changed (its checksum does not match)");

    // Starts after the magic and version and ends before the checksum, so no field or section can
    // take the checksum's bytes as its own.
    Cursor h(body.substr(sizeof MAGIC + 2));
    std::uint64_t seed = 0, bots = 0, assets = 0, ads = 0, adBits = 0, continued = 0, count = 0;
    // The fields are read in the order encodeMatchRecord writes them, and the chain stops at the
    // first that fails.
    if (!h.text(MatchRecord::MAX_TEXT, out.build) || !h.le(seed, 8) || !h.le(bots, 4) || !h.le(assets, 8) ||
        !h.le(ads, 1) || !h.le(adBits, 8) || !h.text(MatchRecord::MAX_TEXT, out.dailyDate) ||
        !h.le(continued, 1) || !h.text(MatchRecord::MAX_TEXT, out.owner) || !h.varint(count))
        return fail(error, "its header is cut short");
    if (!out.dailyDate.empty() && !DailyArena::isDate(out.dailyDate))
        return fail(error, "its daily arena's day is not a date");
    out.continuedSession = continued != 0;
    out.seed = seed;
    out.botCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(bots));
    out.assetsHash = assets;
    out.adsEnabled = ads != 0;
    std::memcpy(&out.adLoadSeconds, &adBits, sizeof adBits);
    // The flags were read as whole bytes, so values other than 0 and 1 are refused here. A
    // negative bot count comes back negative from the cast above and is caught as well.
    if (out.botCount < 0 || out.botCount > 4000 || ads > 1 || continued > 1 ||
        !std::isfinite(out.adLoadSeconds) || out.adLoadSeconds < 0 || out.adLoadSeconds > 600)
        return fail(error, "its settings are out of range");
    if (count > MatchRecord::MAX_STORED_VALUES) return fail(error, "too many stored values");
    for (std::uint64_t i = 0; i < count; ++i) {
        StoredValue s;
        std::uint64_t kind = 0, number = 0;
        if (!h.text(MatchRecord::MAX_TEXT, s.key) || s.key.empty() || !h.le(kind, 1) || kind > 1)
            return fail(error, "a stored value is cut short");
        s.isText = kind == 1;
        // One of the two reads happens, chosen by the type byte; a text value keeps the number 0.
        if (s.isText ? !h.text(MatchRecord::MAX_TEXT, s.text) : !h.le(number, 4))
            return fail(error, "a stored value is cut short");
        s.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
        out.stored.push_back(std::move(s));
    }
    std::uint64_t steps = 0, ended = 0, kills = 0, score = 0, seconds = 0;
    if (!h.le(steps, 4) || !h.le(ended, 4) || !h.le(kills, 4) || !h.le(score, 4) || !h.le(seconds, 4) ||
        !h.le(out.transformHash, 8))
        return fail(error, "its header is cut short");
    // Must come before the decoders: they bound their run totals, action steps and number of
    // checks by this count.
    if (steps > MatchRecord::MAX_STEPS) return fail(error, "more steps than a day of play");
    out.steps = static_cast<std::uint32_t>(steps);
    out.matchesEnded = static_cast<std::uint32_t>(ended);
    out.records = {static_cast<std::int32_t>(static_cast<std::uint32_t>(kills)),
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(score)),
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds))};
    for (std::string* s : {&out.stepBytes, &out.controlBytes, &out.actionBytes, &out.checkBytes}) {
        if (!h.text(MatchRecord::MAX_BYTES, *s)) return fail(error, "a section is cut short");
    }
    if (h.left() != 0) return fail(error, "bytes after the last section");
    // Stops at the first decoder that fails, so error keeps that one's reason.
    return decodeSteps(out, error) && decodeControls(out, error) && decodeActions(out, error) &&
           decodeChecks(out, error);
}

} // namespace vl
