#pragma once

#include "platform/engine/BackgroundTask.h"
#include "platform/store/KeyValueStore.h"
#include "platform/store/MemoryStore.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vl {

// Preferences kept in one SQLite file, one row per key.
//
// Reads come from a copy loaded into memory when the store opens, so they
// never touch the disk, except texts longer than IN_MEMORY_TEXT_BYTES (cached
// pictures): those stay in the file once saved, only their keys and sizes are
// known, and a read fetches one from the file. Opening therefore reads what the
// game's own values need, however large the file. Each write updates the copy at once; commit() saves
// every write made since the last commit in one transaction, which is on disk
// when it returns (the game commits at the end of each frame, and the store
// commits what is left when it closes).
//
// Nothing here throws, and the user's file is never deleted:
//  - A damaged file (not a database, corrupt, cut off, wrong schema, or a
//    symbolic link, which is never followed) is moved aside under a new name
//    (see sqlite::keepAside), one warning naming it is logged, and the store
//    starts empty on a fresh file.
//  - What an earlier run left beside the file (a read-only -shm or -wal after
//    the file itself was read-only for a while) is mended before opening, with
//    one line in the log (see sqlite::repairCompanions).
//  - A stored value that is not a 32-bit integer or a text, or of the other
//    kind than Options::kinds says its key holds, is logged once with its key
//    and treated as absent; it is not bent into range.
//  - When the file cannot be opened or a commit fails (missing folder, disk
//    full, read-only, locked by another program) the values still hold in
//    memory; one error is logged per run of failures, and the next commit that
//    has a new write (or the store's closing) tries again to save everything
//    not yet saved.
//
// The file may be shared with other owners of their own tables (the local
// game service); open the store first so that a damaged file is kept aside
// before anyone else holds it open.
class SqliteStore final : public KeyValueStore {
public:
    enum class Kind { Int, String };
    struct Loaded; // what opening the file read

    struct Options {
        // How long a write waits for another connection to the file.
        int busyTimeoutMs = 250;
        // The kind of value each of the owner's keys holds; keys not named here
        // may hold either.
        std::map<std::string, Kind, std::less<>> kinds;
    };

    explicit SqliteStore(std::string path);
    SqliteStore(std::string path, Options options);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int32_t getInt(std::string_view key) const override;
    void setInt(std::string_view key, int32_t value) override;
    std::string getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    bool hasKey(std::string_view key) const override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;
    // Saved by a connection of its own on the worker thread. Until it has landed,
    // commit() keeps the other writes (and says false), so no frame waits on the
    // file's write lock; a failure is logged once and the change stays in memory.
    void replaceAside(std::string_view key, std::string value,
                      const std::vector<std::string>& removed) override;
    // A text left in the file is read by a connection of the reader's own.
    [[nodiscard]] std::function<std::string()> stringReader(std::string_view key) const override;
    bool commit() override;

    static constexpr std::size_t IN_MEMORY_TEXT_BYTES = 64 * 1024;
    // A write handed to the worker thread has not landed yet.
    [[nodiscard]] bool isWritingAside() const { return aside_.started(); }

    const std::string& path() const { return path_; }
    // False while the last attempt to open or write the file failed.
    bool isPersisting() const { return !failing_; }
    // Writes not yet saved to the file.
    bool hasUncommitted() const { return !dirty_.empty(); }
    // Transactions that saved something, so far: a copy of the file kept elsewhere
    // (the web page's browser storage) is brought up to date when it changes.
    std::uint64_t commitCount() const { return commitCount_; }
    // Where a damaged file found at open was moved; empty when none was.
    const std::string& keptAsidePath() const { return keptAside_; }

private:
    struct Db;

    void write(std::string_view key, MemoryStore::Value value);
    bool connect(bool atStartup);
    void mergeLoaded(Loaded& loaded, bool withLarge);
    void reportRejected(const std::vector<std::pair<std::string, std::string>>& rejected);
    bool saveDirty();
    void noteFailure(const std::string& what);
    void noteSuccess();
    void noteWritten(std::string_view key);
    bool finishAside();
    void releaseLargeTexts();

    std::string path_;
    Options options_;
    MemoryStore values_;
    std::set<std::string, std::less<>> dirty_; // written in memory, not yet saved
    std::set<std::string, std::less<>> rejectedLogged_;
    std::unique_ptr<Db> db_;
    bool failing_ = false;
    bool writtenSinceFailure_ = false;
    std::uint64_t commitCount_ = 0;
    std::string keptAside_;
    // Saved texts left in the file, with their sizes in bytes.
    std::map<std::string, std::size_t, std::less<>> onDisk_;
    std::map<std::string, std::uint64_t, std::less<>> order_; // when each key was first written
    std::uint64_t written_ = 0;
    BackgroundTask<std::string> aside_; // what went wrong, empty when it landed
    std::string asideKey_;
};

} // namespace vl
