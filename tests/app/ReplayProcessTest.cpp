// `vorlance --replay` as a person runs it on a record the game wrote: a good record
// reproduces in one line; a cut, changed, foreign, newer, hostile or oversized one, or
// one of another scene file, gives one line on standard error and exit code 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/GameProcess.h"

namespace fs = std::filesystem;
using namespace vl;
using test::GameProcess;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The record's own checksum (FNV-1a 64 of all before it), made right again after a change:
// what a hostile file would do.
std::string resealed(std::string bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 0x100000001b3ull;
    }
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>((h >> (8 * i)) & 0xffu);
    return bytes;
}

struct Folder {
    fs::path path;
    Folder() : path(fs::temp_directory_path() / ("vl-replay-process-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

// One headless autopilot match on a fresh data folder: its record.
std::string recordOfOneMatch(const fs::path& data) {
    GameProcess game(
        {"--headless", "--autopilot", "--matches", "1", "--seed", "3", "--data-dir", data.string()});
    const test::Finished f = game.wait();
    EXPECT_EQ(f.exitCode, 0) << f.err;
    for (const auto& e : fs::directory_iterator(data / "replays"))
        if (e.path().filename().string().rfind("match-", 0) == 0) return readAll(e.path());
    return {};
}

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> change;
    const char* says;
};

} // namespace

TEST(ReplayProcess, AGoodRecordReproducesAndADamagedOneSaysWhyInOneLine) {
    Folder dir;
    const std::string good = recordOfOneMatch(dir.path / "data");
    ASSERT_GT(good.size(), 64u);
    const fs::path file = dir.path / "case.vlr";
    writeAll(file, good);
    {
        const test::Finished f = GameProcess({"--replay", file.string()}).wait();
        EXPECT_EQ(f.exitCode, 0) << f.err;
        EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\n'), 1) << f.out;
        EXPECT_EQ(f.out.rfind("reproduced: ", 0), 0u) << f.out;
        EXPECT_EQ(f.err, "");
    }
    const Damage cases[] = {
        {"cut in half", [](const std::string& b) { return b.substr(0, b.size() / 2); },
         "cut short or changed"},
        {"one byte changed",
         [](std::string b) {
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x20);
             return b;
         },
         "its checksum does not match"},
        {"empty", [](const std::string&) { return std::string(); }, "not a Vorlance match record"},
        {"a picture", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
         "not a Vorlance match record"},
        {"a newer version",
         [](std::string b) {
             b[8] = 2;
             return resealed(b);
         },
         "version 2, made by a newer game"},
        {"a length past its end",
         [](std::string b) {
             // The build's name said to be 2^40 bytes long.
             b = b.substr(0, 10) + std::string("\x80\x80\x80\x80\x80\x20", 6) + b.substr(10);
             return resealed(b);
         },
         "its header is cut short"},
        {"a byte after its last section",
         [](std::string b) {
             b.insert(b.size() - 8, std::string(1, '\0'));
             return resealed(b);
         },
         "bytes after the last section"},
        {"larger than any record", [](const std::string&) { return std::string((9u << 20), 'V'); },
         "larger than a match record can be"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file, c.change(good));
        const test::Finished f = GameProcess({"--replay", file.string()}).wait();
        EXPECT_EQ(f.exitCode, 1);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
        EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
    }

    // Not a file at all, and a record of another scene file.
    const test::Finished folder = GameProcess({"--replay", dir.path.string()}).wait();
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("no match record file"), std::string::npos) << folder.err;
    const fs::path assets = dir.path / "assets";
    fs::copy(VL_ASSETS_DIR, assets, fs::copy_options::recursive);
    std::ofstream(assets / "scene.json", std::ios::app) << "\n";
    writeAll(file, good);
    const test::Finished other = GameProcess({"--replay", file.string(), "--assets", assets.string()}).wait();
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(std::count(other.err.begin(), other.err.end(), '\n'), 1) << other.err;
    EXPECT_NE(other.err.find("another scene file"), std::string::npos) << other.err;
}

TEST(ReplayProcess, RecordsOfASessionLeftAndResumedReplay) {
    // The app goes to the background after each match and comes back a minute later.
    Folder dir;
    const fs::path data = dir.path / "data";
    const test::Finished run = GameProcess({"--headless", "--autopilot", "--matches", "3", "--away", "60",
                                            "--seed", "4", "--data-dir", data.string()})
                                   .wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int replayed = 0;
    for (const auto& e : fs::directory_iterator(data / "replays")) {
        SCOPED_TRACE(e.path().filename().string());
        const test::Finished f = GameProcess({"--replay", e.path().string()}).wait();
        EXPECT_EQ(f.exitCode, 0) << f.out << f.err;
        EXPECT_EQ(f.out.rfind("reproduced: ", 0), 0u) << f.out;
        ++replayed;
    }
    EXPECT_GE(replayed, 4); // three matches and the whole run, besides the bests
}
