/*
 * Gives the data folder to one process at a time, through a lock tied to an open descriptor.
 * claim() makes the folder, opens and checks the lock file, takes the lock and then writes the
 * process id; a failure up to the lock comes back as a status and a message. Moving hands the
 * descriptor on and release() closes it, so the lock lasts as long as the object that holds the
 * descriptor.
 */
#include "platform/store/DataFolder.h"

#include "platform/engine/PrivateFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace vl {

namespace {

// Reads at most 31 bytes. Parsing stops at the newline after the digits; an empty file, text that
// starts with no digit or a number too large for a long gives 0.
long readPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    long pid = 0;
    if (n > 0) std::from_chars(text, text + n, pid);
    return pid > 0 ? pid : 0;
}

} // namespace

DataFolder::~DataFolder() { release(); }

// The source is left with -1 and None: otherwise both objects would close one descriptor, and the
// first close would drop the lock.
DataFolder::DataFolder(DataFolder&& other) noexcept
    : status_(std::exchange(other.status_, Status::None)), path_(std::move(other.path_)),
      message_(std::move(other.message_)), holderPid_(other.holderPid_), fd_(std::exchange(other.fd_, -1)) {}

DataFolder& DataFolder::operator=(DataFolder&& other) noexcept {
    if (this != &other) {
        release();
        status_ = std::exchange(other.status_, Status::None);
        path_ = std::move(other.path_);
        message_ = std::move(other.message_);
        holderPid_ = other.holderPid_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void DataFolder::release() {
    // Closing the only descriptor of the lock file releases the lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (status_ == Status::Owned) status_ = Status::None;
}

std::string DataFolder::file(std::string_view name) const {
    std::string out = path_;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

DataFolder DataFolder::claim(const std::string& dir) {
    DataFolder f;
    f.path_ = dir;
    try {
        std::string error;
        if (!files::makePrivateDirectories(dir, error)) {
            f.status_ = Status::Unavailable;
            f.message_ = "cannot use the data folder: " + error;
            return f;
        }
        // O_CLOEXEC matters for the lock: a program started by the game would otherwise inherit
        // the descriptor and could keep the folder locked after the game ends.
        const std::string lockPath = f.file(LOCK_FILE_NAME);
        // O_NOFOLLOW: a link at this name is refused, never followed to create or lock its target.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // Copied before close(), which may change errno.
            const int err = errno;
            if (fd >= 0) ::close(fd);
            f.status_ = Status::Unavailable;
            f.message_ = "cannot use the data folder " + dir + ": its lock file " + lockPath +
                         (err == ELOOP ? std::string(" is a symbolic link")
                          : fd >= 0    ? std::string(" is not a regular file")
                                       : std::string(": ") + std::strerror(err));
            return f;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                f.status_ = Status::InUse;
                // 0 when the holder has not written its id yet; the message then leaves the
                // process out.
                f.holderPid_ = readPid(fd);
                f.message_ =
                    "the data folder " + dir + " is in use by another Vorlance" +
                    (f.holderPid_ ? " (process " + std::to_string(f.holderPid_) + ")" : std::string()) +
                    "; this one stops without touching it";
            } else {
                f.status_ = Status::Unavailable;
                f.message_ = "cannot lock the data folder " + dir + ": " + std::strerror(err);
            }
            ::close(fd);
            return f;
        }
        // Stored before anything below can throw, so that release() in the catch block closes it
        // and gives up the lock.
        f.fd_ = fd;
        f.status_ = Status::Owned;
        // A file left at 0644 has bits in 077 and is narrowed to 0600; one that belongs to another
        // user keeps its mode.
        if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0600);
        const std::string pid = std::to_string(::getpid()) + "\n";
        // Written only under the lock, so a second game cannot overwrite the holder's id. A failed
        // write is ignored, since ownership rests on the lock alone.
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
    } catch (...) {
        f.release();
        f.status_ = Status::Unavailable;
        f.message_ = "cannot use the data folder " + dir;
    }
    return f;
}

} // namespace vl
