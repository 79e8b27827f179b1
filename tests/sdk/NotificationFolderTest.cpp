/*
 * Checks a folder used as a mailbox: a sender drops notifications in as small JSON files, and a
 * watcher takes them out in name order. The parser is tested first on bare bytes, then the folder
 * through drop() and take(), then the desktop client, which reads the folder and hands
 * notifications to a callback during poll(). File names begin with a zero-padded number, so
 * sorting by name gives the order of sending. The folder tests share a fixture that makes the data
 * folder but leaves the notification folder to the code or the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/DesktopPushClient.h"
#include "platform/sdk/NotificationFolder.h"
#include "tests/store/TestSupport.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

// Brackets opened and closed around nothing: nested(3) gives [[[]]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(NotificationFolder, ParsesOnlyBoundedObjectsOfTheKnownMembers) {
    // Fills a body up to the size limit. The JSON around it takes 11 bytes, so the filler is
    // MAX_BYTES less 11, and the case with an extra x is one byte over.
    const std::string filler(NotificationFolder::MAX_BYTES - std::string(R"({"body":""})").size(), 'x');
    // In the depth cases the arrays sit inside two objects: nested(14) makes 16 levels and is
    // taken, nested(15) makes 17 and is refused.
    struct Case {
        const char* name;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"everything", R"({"title":"T","body":"B","additionalData":{"k":"v","n":[1,{"d":null}]}})", true},
        {"empty object", "{}", true},
        {"null data", R"({"body":"B","additionalData":null})", true},
        {"exactly the limit", R"({"body":")" + filler + R"("})", true},
        {"one byte over", R"({"body":"x)" + filler + R"("})", false},
        {"data nested to the limit", R"({"additionalData":{"a":)" + nested(14) + "}}", true},
        {"data nested too deep", R"({"additionalData":{"a":)" + nested(15) + "}}", false},
        {"brackets inside a text do not count", R"({"body":")" + std::string(40, '[') + R"("})", true},
        {"not JSON", R"({"body":"B")", false},
        {"trailing bytes", R"({"body":"B"} x)", false},
        {"an array", R"([{"body":"B"}])", false},
        {"a text", R"("B")", false},
        {"empty", "", false},
        {"unknown member", R"({"body":"B","sound":"x"})", false},
        {"body a number", R"({"body":5})", false},
        {"title an object", R"({"title":{}})", false},
        {"data an array", R"({"additionalData":["k"]})", false},
        {"data a text", R"({"additionalData":"k"})", false},
        {"line break in the body", R"({"body":"a\nb"})", false},
        {"escape in the title", R"({"title":"a\u001bb"})", false},
        {"not UTF-8", "{\"body\":\"\xff\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushNotification n;
        std::string why;
        EXPECT_EQ(NotificationFolder::parse(c.bytes, n, why), c.taken) << why;
        // A reason is given exactly when the bytes are refused.
        EXPECT_EQ(why.empty(), c.taken);
        // The reason stays on one line even when the input itself holds a line break.
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
    PushNotification n;
    std::string why;
    ASSERT_TRUE(NotificationFolder::parse(R"({"title":"T","body":"B","additionalData":{"k":"v"}})", n, why));
    EXPECT_EQ(n.title, "T");
    EXPECT_EQ(n.body, "B");
    EXPECT_EQ(n.additionalData, (nlohmann::json{{"k", "v"}}));
    // The same object is reused on purpose: it still holds data from the parse above, which a null
    // must clear.
    ASSERT_TRUE(NotificationFolder::parse(R"({"body":"B","additionalData":null})", n, why));
    EXPECT_FALSE(n.additionalData.has_value());
}

class FolderTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Each path is built from the member before it, so the order of these declarations matters.
    fs::path data = dir.path() / "data";
    fs::path folder = data / NotificationFolder::FOLDER_NAME;
    void SetUp() override { fs::create_directories(data); }
    // Permission bits of the entry itself, without following a link. A missing entry gives -1,
    // which equals no real mode.
    static int mode(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }
};

TEST_F(FolderTest, WhatIsDroppedIsTakenOnceInTheOrderSent) {
    NotificationFolder watched(data.string());
    ASSERT_TRUE(watched.ok()) << watched.error();
    EXPECT_EQ(mode(folder), 0700);
    // A name from long ago and one from far ahead bracket the one the sender makes now.
    test::writeFile(folder / "0000000000000001-1-00000000.json", R"({"body":"first"})");
    test::writeFile(folder / "9999999999999999-1-00000000.json", R"({"body":"third"})");
    // Files written by the test get whatever mode the umask leaves, so they are set to 0600 by
    // hand. That leaves the check below to speak for the file drop() makes.
    fs::permissions(folder / "0000000000000001-1-00000000.json",
                    fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(folder / "9999999999999999-1-00000000.json",
                    fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    ASSERT_TRUE(NotificationFolder::drop(data.string(), R"({"body":"second"})", error)) << error;
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(mode(entry.path()), 0600);
    test::writeFile(folder / "half.json.tmp-AbC123", R"({"body":"being written)");
    test::writeFile(folder / "dead.json.tmp-XyZ789", R"({"body":"its sender was killed)");
    // Age is what tells the two unfinished files apart: one was written just now, the other
    // appears untouched for an hour.
    fs::last_write_time(folder / "dead.json.tmp-XyZ789",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));

    // A limit of 2 with three files waiting must give the two earliest and leave the last for the
    // next call.
    std::vector<NotificationFolder::Item> items = watched.take(2);
    ASSERT_EQ(items.size(), 2u);
    items.push_back(std::move(watched.take(10).at(0)));
    std::vector<std::string> bodies;
    for (const auto& item : items) {
        ASSERT_TRUE(item.notification) << item.dropped;
        bodies.push_back(item.notification->body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(watched.take(10).empty());
    EXPECT_TRUE(fs::exists(folder / "half.json.tmp-AbC123")) << "a file being written is left alone";
    EXPECT_FALSE(fs::exists(folder / "dead.json.tmp-XyZ789")) << "an abandoned one is removed";
}

// A sender's name for the n-th notification of a flood, and its body.
std::string floodName(int n) {
    char name[64];
    // Padding to 16 digits makes text order match number order: n = 5 gives 0000000001000005.
    // Unpadded, 10 would sort before 9.
    std::snprintf(name, sizeof name, "%016d-7-0000abcd.json", 1000000 + n);
    return name;
}
std::string floodBody(int n) { return "n" + std::to_string(n); }

// Writes notifications `from` to `to` (exclusive) into `folder`, in a shuffled order.
void flood(const fs::path& folder, int from, int to) {
    std::vector<int> order;
    for (int n = from; n < to; ++n)
        order.push_back(n);
    // Shuffled so that files are not created in name order, which a plain directory listing might
    // then happen to return. The fixed seed keeps the shuffle the same from run to run.
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(to)));
    for (int n : order)
        test::writeFile(folder / floodName(n), R"({"body":")" + floodBody(n) + R"("})");
}

// More files than one look at the folder used to sort, some arriving while the first
// are taken: every one comes out once, in name order.
TEST_F(FolderTest, AFloodIsTakenInNameOrderWhateverItsNumber) {
    NotificationFolder watched(data.string());
    ASSERT_TRUE(watched.ok());
    flood(folder, 0, 2500);
    std::vector<std::string> bodies;
    // 3,000 files at 64 a round need at least 47 rounds. The bound makes a lost file fail the test
    // instead of hanging it.
    for (int round = 0; round < 1000 && bodies.size() < 3000; ++round) {
        // By now at most 640 of the first 2,500 have been taken, so the new files join a folder
        // that is still well filled.
        if (round == 10) flood(folder, 2500, 3000); // later names, sent meanwhile
        for (const auto& item : watched.take(64)) {
            ASSERT_TRUE(item.notification) << item.dropped;
            bodies.push_back(item.notification->body);
        }
    }
    // Checked first, as the loop below indexes up to 2,999.
    ASSERT_EQ(bodies.size(), 3000u);
    for (int n = 0; n < 3000; ++n)
        ASSERT_EQ(bodies[n], floodBody(n)) << "out of order at " << n;
    EXPECT_TRUE(fs::is_empty(folder));
}

// Beyond the number that may wait, the oldest go unread, in one log line from the
// desktop client; the newest are delivered in order.
TEST_F(FolderTest, AFloodBeyondTheLimitLosesItsOldestInOneLine) {
    fs::create_directories(folder);
    // The limit is 10,000, so 10,500 are sent and n0 to n499 are the ones to go.
    const int sent = static_cast<int>(NotificationFolder::MAX_WAITING) + 500;
    flood(folder, 0, sent);
    // With watching off, the test decides through checkNow() when the folder is read, so the
    // outcome does not hang on thread timing.
    DesktopPushClient client(data.string(), {.watch = false});
    std::vector<std::string> bodies;
    client.startInit("", "")
        .handleNotificationReceived([&](const PushNotification& n) { bodies.push_back(n.body); })
        .endInit();
    test::LogCapture log;
    for (int frame = 0; frame < 100000 && !fs::is_empty(folder); ++frame) {
        client.checkNow();
        client.poll();
    }
    // An empty folder does not mean everything was delivered: notifications already read may still
    // wait in the client, which hands over a limited number per poll.
    for (int frame = 0; frame < 100; ++frame)
        client.poll();
    const auto warnings = log.atLeast(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "notifications dropped: the 500 oldest, as more than 10000 were waiting");
    ASSERT_EQ(bodies.size(), NotificationFolder::MAX_WAITING);
    // The first one delivered must be n500, right after the 500 that were dropped.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        ASSERT_EQ(bodies[i], floodBody(500 + static_cast<int>(i))) << "out of order at " << i;
}

// The desktop client with its watcher thread, polled once a frame: a flood of 3,000
// waiting, and 3,000 more sent in order (written, then renamed, as the sender does)
// while the watcher lists the folder, arrive whole and in order, a bounded number a frame.
TEST_F(FolderTest, TheWatcherHandsAFloodToTheFramesInOrderAFewAFrame) {
    fs::create_directories(folder);
    flood(folder, 0, 3000);
    DesktopPushClient client(data.string());
    std::vector<std::string> bodies;
    std::size_t mostInAFrame = 0, frameCount = 0;
    client.startInit("", "")
        .handleNotificationReceived([&](const PushNotification& n) { bodies.push_back(n.body); })
        .endInit();
    std::thread sender([&] {
        for (int n = 3000; n < 6000; ++n) {
            const fs::path file = folder / floodName(n);
            test::writeFile(file.string() + ".tmp-abcdef", R"({"body":")" + floodBody(n) + R"("})");
            // The rename puts the whole file under its final name in one step, so the watcher
            // cannot pick up half a body.
            fs::rename(file.string() + ".tmp-abcdef", file);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Bounded by time and by frames, so a lost notification ends in the count check below.
    while (bodies.size() < 6000 && std::chrono::steady_clock::now() < deadline && frameCount < 1000000) {
        const std::size_t before = bodies.size();
        client.poll();
        // The growth during a single poll. With at most 32 a frame, 6,000 notifications are spread
        // over at least 188 frames.
        mostInAFrame = std::max(mostInAFrame, bodies.size() - before);
        ++frameCount;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the program.
    sender.join();
    ASSERT_EQ(bodies.size(), 6000u);
    for (int n = 0; n < 6000; ++n)
        ASSERT_EQ(bodies[n], floodBody(n)) << "out of order at " << n;
    EXPECT_LE(mostInAFrame, 32u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FolderTest, LinksAndOddFilesAreDroppedNeverFollowed) {
    NotificationFolder watched(data.string());
    ASSERT_TRUE(watched.ok());
    const fs::path theirs = dir.path() / "theirs.json";
    test::writeFile(theirs, R"({"body":"someone else's"})");
    fs::create_symlink(theirs, folder / "1-link.json");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // careless open would hang the test.
    ASSERT_EQ(::mkfifo((folder / "2-pipe.json").c_str(), 0600), 0);
    test::writeFile(folder / "3-big.json", std::string(NotificationFolder::MAX_BYTES + 1, ' '));
    fs::create_directory(folder / "4-folder.json");

    const std::vector<NotificationFolder::Item> items = watched.take(10);
    // Three items from four entries: the directory is passed over without being reported or
    // removed.
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : items) {
        EXPECT_FALSE(item.notification);
        EXPECT_FALSE(item.dropped.empty());
    }
    // Items come in name order, so the first is the link.
    EXPECT_NE(items[0].dropped.find("symbolic link"), std::string::npos) << items[0].dropped;
    EXPECT_EQ(test::readFile(theirs), R"({"body":"someone else's"})") << "the link's target is untouched";
    EXPECT_TRUE(fs::exists(theirs));
    // symlink_status looks at the link itself. A plain exists() would follow it to the target,
    // which is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "1-link.json")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "2-pipe.json")));
    EXPECT_FALSE(fs::exists(folder / "3-big.json"));
    EXPECT_TRUE(fs::is_directory(folder / "4-folder.json"));
    // Refused entries are gone from the folder, so they are not reported a second time.
    EXPECT_TRUE(watched.take(10).empty());
}

// Both sides must refuse: the watcher would otherwise read, and the sender write, in a folder of
// someone else's choosing.
TEST_F(FolderTest, AFolderThatIsALinkIsNeitherWatchedNorWrittenThrough) {
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, folder);
    NotificationFolder watched(data.string());
    EXPECT_FALSE(watched.ok());
    EXPECT_NE(watched.error().find("symbolic link"), std::string::npos) << watched.error();
    std::string error;
    EXPECT_FALSE(NotificationFolder::drop(data.string(), R"({"body":"B"})", error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // Nothing may have been created behind the link, not even a temporary file.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(FolderTest, AWideFolderIsNarrowedAndNothingIsDroppedWithoutADataFolder) {
    fs::create_directory(folder);
    // Opened up to 0777 first, so the 0700 below can only come from the watcher tightening a
    // folder that already existed.
    fs::permissions(folder, fs::perms::all);
    NotificationFolder watched(data.string());
    ASSERT_TRUE(watched.ok());
    EXPECT_EQ(mode(folder), 0700);

    std::string error;
    // A missing data folder is an error for the sender, which must not create one.
    EXPECT_FALSE(NotificationFolder::drop((dir.path() / "nowhere").string(), R"({"body":"B"})", error));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
    EXPECT_FALSE(NotificationFolder::drop(data.string(), R"({"body":5})", error));
    EXPECT_TRUE(fs::is_empty(folder)) << "a bad notification is refused before anything is written";
}

} // namespace
