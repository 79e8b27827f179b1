#include "platform/engine/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vl::files {

namespace {

std::string reason(const std::string& what, const std::string& path, int err) {
    return what + " '" + path + "': " + std::strerror(err);
}

} // namespace

bool makePrivateDirectories(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no folder named";
        return false;
    }
    // Every prefix that ends before a '/', then the whole path.
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        // For "/a/b" this tries "/a" at i = 2 and "/a/b" at i = 4; the root itself is skipped by
        // the next check.
        if (i < dir.size() && dir[i] != '/') continue;
        if (dir[i - 1] == '/') continue; // "a//b" or a trailing slash
        const std::string prefix = dir.substr(0, i);
        // EEXIST also comes back when a plain file has this name, so the stat after the loop
        // decides whether the path really ends in a folder.
        if (::mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) continue;
        error = reason("cannot create the folder", prefix, errno);
        return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        error = reason("cannot reach the folder", dir, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "'" + dir + "' is not a folder";
        return false;
    }
    return true;
}

std::optional<int> openForAppend(const std::string& path, AppendOptions options, std::string& error) {
    // O_NONBLOCK: a FIFO put at this name must not hang the game while it opens.
    const int access = options.readToo ? O_RDWR : O_WRONLY;
    int fd = ::open(path.c_str(), access | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        error = err == ELOOP ? "'" + path + "' is a symbolic link; it is not followed"
                             : reason("cannot open", path, err);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (options.pipeToo && S_ISFIFO(st.st_mode)))) {
        ::close(fd);
        error = "'" + path + "' is not a regular file";
        return std::nullopt;
    }
    // A pipe stays non-blocking: its writer must never wait for good on a reader that is gone.
    ::fcntl(fd, F_SETFL, O_APPEND | (S_ISFIFO(st.st_mode) ? O_NONBLOCK : 0));
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0600);
    return fd;
}

namespace {
constexpr char TEMP_SUFFIX[] = ".tmp-XXXXXX";

// Temporary files of an earlier run that died between writing and renaming. Only the
// folder's one owner writes there, so none of them is in use.
void removeLeftoverTemps(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    const std::size_t length = prefix.size() + sizeof TEMP_SUFFIX - 1 - 5;
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == length && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink(it->path().c_str());
    }
}
} // namespace

bool replaceFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
    removeLeftoverTemps(path);
    std::vector<char> name(path.begin(), path.end());
    const char* suffix = TEMP_SUFFIX;
    name.insert(name.end(), suffix, suffix + sizeof TEMP_SUFFIX); // with its terminating zero
    // mkostemp: a new name, created 0600, never an existing file or link.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason("cannot create a temporary file beside", path, errno);
        return false;
    }
    const std::string temp(name.data());
    auto fail = [&](const char* what) {
        error = reason(what, temp, errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return fail("cannot write");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot sync");
    if (::close(fd) != 0) {
        error = reason("cannot write", temp, errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = reason("cannot put the new file at", path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool isSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace vl::files
