/*
 * Passes short texts between processes as files in one folder, reached relative to the descriptor
 * of the folder that was checked. drop() works on the sending side without an object: it writes a
 * dot-named file and renames it into view. The receiving side keeps a LinkInbox, asks pending()
 * cheaply and calls take() when that says yes. inotify only hints that something changed; the
 * listing in take() decides what is there, and first_ forces a listing when no event would
 * announce one.
 */
#include "platform/sdk/LinkInbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/engine/PrivateFiles.h"

namespace vl {

namespace {

// The folder as the player's own: a real folder (not a link), theirs, closed to others.
int openPrivateFolder(const std::string& dataDir, bool create, std::string& error) {
    const std::string path = dataDir + "/" + LinkInbox::FOLDER_NAME;
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + path + ": " + std::strerror(errno);
        return -1;
    }
    // The checks below use fstat on this descriptor, not the path, so they hold for the very
    // folder the callers go on to use. A folder that already exists keeps its mode and is refused
    // if that is too open: 0755 & 077 is 055, while 0700 & 077 is 0.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        error = path + (fd < 0 ? std::string(": ") + std::strerror(errno)
                               : std::string(" is not the player's private folder"));
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// The folder's ownership and mode rule applied to a single file; S_ISREG also turns away pipes,
// devices and directories.
bool isOurs(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool LinkInbox::drop(const std::string& dataDir, const std::string& address, std::string& error) {
    if (address.size() > MAX_BYTES) {
        error = "the address is too long";
        return false;
    }
    const int dir = openPrivateFolder(dataDir, true, error);
    if (dir < 0) return false;
    // Names sort in the order sent: the time in nanoseconds, then the sender and a random tail.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    char name[96];
    // The zero padding makes text order equal number order: a 19-digit time gets one leading 0, so
    // names of equal length compare digit by digit.
    std::snprintf(name, sizeof name, "%020lld-%d-%08x", static_cast<long long>(ns),
                  static_cast<int>(::getpid()), static_cast<unsigned>(std::random_device{}()));
    // The leading dot hides the file from take() until the rename.
    const std::string temp = std::string(".") + name;
    bool ok = false;
    const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A short write counts as a failure, and fsync comes before the rename so that the final
        // name is not given to data still unwritten.
        ok = ::write(fd, address.data(), address.size()) == static_cast<ssize_t>(address.size()) &&
             ::fsync(fd) == 0;
        // close() stands first in the expression so that it runs even when the write has failed.
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::renameat(dir, temp.c_str(), dir, name) == 0;
        if (!ok) {
            error = std::string("cannot write the link: ") + std::strerror(errno);
            ::unlinkat(dir, temp.c_str(), 0);
        }
    } else {
        error = std::string("cannot write the link: ") + std::strerror(errno);
    }
    ::close(dir);
    return ok;
}

// Ends with both descriptors open or both at -1, which is why ok() needs to look at dirFd_ only.
LinkInbox::LinkInbox(const std::string& dataDir, std::string& error) {
    dirFd_ = openPrivateFolder(dataDir, true, error);
    if (dirFd_ < 0) return;
    // Non-blocking, because pending() reads until nothing is left and would otherwise hang on the
    // last read.
    watchFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string path = dataDir + "/" + FOLDER_NAME;
    // The watch is in place before the first listing, so a file that arrives after that listing
    // still raises an event. IN_CREATE also fires for the dot-named files, so pending() may say
    // yes when take() finds nothing.
    if (watchFd_ < 0 || ::inotify_add_watch(watchFd_, path.c_str(),
                                            IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
        error = "cannot watch " + path + ": " + std::strerror(errno);
        if (watchFd_ >= 0) ::close(watchFd_);
        watchFd_ = -1;
        ::close(dirFd_);
        dirFd_ = -1;
    }
}

LinkInbox::~LinkInbox() {
    if (watchFd_ >= 0) ::close(watchFd_);
    if (dirFd_ >= 0) ::close(dirFd_);
}

bool LinkInbox::pending() {
    if (dirFd_ < 0) return false;
    // Stays true until take() runs, whatever the watch says: files from before the watch raise no
    // event.
    if (first_) return true;
    pollfd p{watchFd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // The events only say "look": the folder is read whole.
    alignas(inotify_event) char buf[4096];
    // Emptied here, before the caller lists the folder; events left unread would make every later
    // poll report them again.
    while (::read(watchFd_, buf, sizeof buf) > 0) {
    }
    return true;
}

std::vector<std::string> LinkInbox::take(int& dropped) {
    dropped = 0;
    std::vector<std::string> out;
    if (dirFd_ < 0) return out;
    first_ = false;
    // closedir() closes the descriptor it was given, so it gets a copy and dirFd_ survives. The
    // copy shares its read position with dirFd_, hence the rewind: without it a second call would
    // start where the last one ended.
    const int listFd = ::dup(dirFd_);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return out;
    }
    ::rewinddir(d);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        // Skips "." and ".." as well as files still being written.
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    // With 100 names waiting, the 64 oldest are taken now and 36 stay; no new event will announce
    // those, so first_ makes the next pending() true.
    if (names.size() > MAX_PER_CHECK) {
        names.resize(MAX_PER_CHECK);
        first_ = true; // the rest at the next check
    }
    for (const std::string& name : names) {
        // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a named pipe without
        // a writer from holding the game here.
        const int fd = ::openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        std::string text;
        // The size is checked before the buffer is made, so a huge file costs no memory. An empty
        // file passes and yields an empty string.
        bool good = fd >= 0 && ::fstat(fd, &st) == 0 && isOurs(st) &&
                    static_cast<std::size_t>(st.st_size) <= MAX_BYTES;
        if (good) {
            text.resize(static_cast<std::size_t>(st.st_size));
            good = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        }
        if (fd >= 0) ::close(fd);
        ::unlinkat(dirFd_, name.c_str(), 0);
        // The file has been unlinked whether or not it was good, so a bad one is not met again at
        // each check.
        if (good)
            out.push_back(std::move(text));
        else
            ++dropped;
    }
    return out;
}

} // namespace vl
