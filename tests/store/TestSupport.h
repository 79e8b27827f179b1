#pragma once

// Helpers for tests that touch real files: a scratch folder and a capture of
// the log.

#include "platform/engine/Log.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::test {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        // Give back any permission a test took away, so everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A tiny file system of its own (tmpfs) mounted on a fresh folder, so a test
// can fill it up: a real full disk, not a fake. It lives in a mount namespace
// private to this process, so nothing outside sees it and nothing outlives
// the process. Needs the right to mount (root, as in CI); `skipReason` says
// why not otherwise.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        if (::unshare(CLONE_NEWNS) != 0) {
            skipReason_ = std::string("cannot make a private mount namespace: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            skipReason_ = std::string("cannot make mounts private: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            skipReason_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& skipReason() const { return skipReason_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Writes a filler file until the disk refuses another byte; returns its path.
    std::string fill() const {
        const std::string filler = file("filler");
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        std::vector<char> chunk(65536, 'f');
        for (std::size_t size = chunk.size(); size > 0; size /= 2) {
            while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        ::close(fd);
        return filler;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string skipReason_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> readLines(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Everything logged while it lives; the previous sink comes back afterwards.
class LogCapture {
public:
    struct Entry {
        LogLevel level;
        std::string text;
    };

    LogCapture() {
        previousThreshold_ = Log::threshold();
        Log::setThreshold(LogLevel::Debug);
        previous_ = Log::setSink([this](LogLevel level, std::string_view text) {
            std::lock_guard lock(mutex_);
            entries_.push_back({level, std::string(text)});
        });
    }
    ~LogCapture() {
        Log::setSink(std::move(previous_));
        Log::setThreshold(previousThreshold_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<Entry> atLeast(LogLevel level) const {
        std::vector<Entry> out;
        for (const Entry& e : entries()) {
            if (e.level >= level) out.push_back(e);
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Log::Sink previous_;
    LogLevel previousThreshold_ = LogLevel::Info;
};

inline void PrintTo(const LogCapture::Entry& e, std::ostream* os) {
    *os << "[" << Log::levelName(e.level) << "] " << e.text;
}

} // namespace vl::test
