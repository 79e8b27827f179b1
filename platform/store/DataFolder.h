#pragma once

#include <string>
#include <string_view>

namespace vl {

// The folder that holds everything the game keeps (prefs.db, the log, the
// analytics file, the cache), owned by one running game at a time.
//
// claim() creates the folder (0700) when it is missing and takes an exclusive
// advisory lock (flock) on the file "vorlance.lock" in it, held until the
// DataFolder is destroyed. The kernel drops the lock when the process ends
// however it ends, so a crash never leaves the folder locked. A second game
// that finds the lock taken gets InUse and must not write anything there: two
// writers would each work from their own copy of the records and lose the
// other's, and would race to create the game service's tables.
//
// The lock file stays in the folder between runs (removing it would let a
// third game lock a fresh file while the second still holds the old one); it
// holds the owner's process id, for the message a second game shows.
class DataFolder {
public:
    enum class Status {
        None,        // default-constructed: holds nothing
        Owned,       // this process holds the lock
        InUse,       // another running game holds it
        Unavailable, // the folder or its lock file cannot be made or locked
    };

    static constexpr const char* LOCK_FILE_NAME = "vorlance.lock";

    DataFolder() = default;
    ~DataFolder();
    DataFolder(DataFolder&& other) noexcept;
    DataFolder& operator=(DataFolder&& other) noexcept;
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // Never throws; see status() and error().
    [[nodiscard]] static DataFolder claim(const std::string& dir);

    Status status() const { return status_; }
    bool owned() const { return status_ == Status::Owned; }
    const std::string& path() const { return path_; }
    // `name` inside the folder.
    std::string file(std::string_view name) const;
    // One line for the player when the folder is not owned.
    [[nodiscard]] const std::string& error() const { return message_; }
    // The process that holds the folder, as it wrote it (0 when unknown).
    long holderPid() const { return holderPid_; }

private:
    void release();

    Status status_ = Status::None;
    std::string path_;
    std::string message_;
    long holderPid_ = 0;
    int fd_ = -1;
};

} // namespace vl
