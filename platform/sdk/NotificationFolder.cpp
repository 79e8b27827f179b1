#include "platform/sdk/NotificationFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <queue>
#include <random>

#include "platform/engine/PrivateFiles.h"

namespace vl {

namespace {

// A sender killed between writing and renaming leaves its temporary file; one this old
// is no longer being written.
constexpr time_t ABANDONED_SECONDS = 60;

// The error number is a parameter because calls made between the failure and the message may
// overwrite errno.
std::string reason(const std::string& what, const std::string& path, int err) {
    return what + " '" + path + "': " + std::strerror(err);
}

// Containers opened and not yet closed, outside strings; the parser itself would
// take any depth the text has.
bool depthWithin(std::string_view text, int limit) {
    // Brackets inside strings don't count: {"a":["[["]} reaches depth 2. Unbalanced closers may
    // take the depth below zero, which is left for the parser to reject.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

bool hasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        // Without the cast, bytes of UTF-8 text above 0x7f would be negative where char is signed,
        // and would pass for control characters.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
}

// Milliseconds first, zero-padded, so names sort in the order they were sent; the
// process and a random part keep two senders in the same millisecond apart.
std::string freshName() {
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::random_device random;
    char name[80];
    // Sixteen digits leave room to spare: a present-day time has 13, so names start with three
    // zeros and text order equals number order.
    std::snprintf(name, sizeof name, "%016lld-%ld-%08x.json", ms, static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()));
    return name;
}

} // namespace

bool NotificationFolder::parse(std::string_view bytes, PushNotification& out, std::string& error) {
    try {
        if (bytes.size() > MAX_BYTES) {
            error = "larger than " + std::to_string(MAX_BYTES) + " bytes";
            return false;
        }
        if (!depthWithin(bytes, MAX_DEPTH)) {
            error = "nested more than " + std::to_string(MAX_DEPTH) + " deep";
            return false;
        }
        const nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_discarded()) {
            error = "not JSON";
            return false;
        }
        if (!j.is_object()) {
            error = "not a JSON object";
            return false;
        }
        PushNotification n;
        for (const auto& [key, value] : j.items()) {
            if (key == "title" || key == "body") {
                if (!value.is_string()) {
                    error = "\"" + key + "\" must be a text";
                    return false;
                }
                const auto& text = value.get_ref<const std::string&>();
                if (hasControl(text)) {
                    error = "\"" + key + "\" holds a control character";
                    return false;
                }
                (key == "title" ? n.title : n.body) = text;
            } else if (key == "additionalData") {
                if (value.is_null()) continue;
                if (!value.is_object()) {
                    error = "\"additionalData\" must be an object";
                    return false;
                }
                n.additionalData = value;
            } else {
                // The member's name stays out of the message: it comes from outside.
                error = "holds a member other than \"title\", \"body\" and \"additionalData\"";
                return false;
            }
        }
        out = std::move(n);
        return true;
    } catch (...) {
        error = "cannot be read (out of memory)";
        return false;
    }
}

bool NotificationFolder::drop(const std::string& dataDir, std::string_view json, std::string& error) {
    try {
        PushNotification n;
        std::string why;
        if (!parse(json, n, why)) {
            error = "not a notification: " + why;
            return false;
        }
        struct stat st {};
        if (dataDir.empty() || ::stat(dataDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "no data folder at '" + dataDir + "'";
            return false;
        }
        const std::string folder = dataDir + "/" + FOLDER_NAME;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = reason("cannot create the folder", folder, errno);
            return false;
        }
        if (::lstat(folder.c_str(), &st) != 0) {
            error = reason("cannot reach the folder", folder, errno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            error = "'" + folder + "' is a symbolic link, which is never followed";
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = "'" + folder + "' is not a folder";
            return false;
        }
        // Whole or absent: written under a temporary name, synced, then renamed.
        return files::replaceFile(folder + "/" + freshName(), json.data(), json.size(), error);
    } catch (...) {
        error = "out of memory";
        return false;
    }
}

NotificationFolder::NotificationFolder(const std::string& dataDir) : path_(dataDir + "/" + FOLDER_NAME) {
    if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = reason("cannot create the folder", path_, errno);
        return;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A link to a folder gives ENOTDIR here, not ELOOP.
        error_ = files::isSymlink(path_) ? "'" + path_ + "' is a symbolic link, which the game never follows"
                 : err == ENOTDIR        ? "'" + path_ + "' is not a folder"
                                         : reason("cannot open the folder", path_, err);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        error_ = "'" + path_ + "' belongs to another account";
        return;
    }
    // Only the player may drop notifications here.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0700);
    dirFd_ = fd;
}

NotificationFolder::~NotificationFolder() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

namespace {

// Whether a folder entry can be a notification file to take.
bool candidate(const dirent* e) {
    const std::string_view name = e->d_name;
    return !name.empty() && name.front() != '.' && name.ends_with(".json") && e->d_type != DT_DIR;
}

// Calls `each` for every entry of the folder; false when it cannot be listed.
template <typename F> bool forEachEntry(int dirFd, F&& each) {
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir))
        each(e);
    ::closedir(dir);
    return true;
}

} // namespace

std::size_t NotificationFolder::list() {
    listed_.clear();
    nextListed_ = 0;
    // A listing may miss a file renamed into the folder while it runs and see a later
    // one, so a second listing takes only names up to the first one's newest: every
    // file sent before that one was in the folder by the time the second began.
    std::string newestFirst;
    bool any = false;
    const bool listed = forEachEntry(dirFd_, [&](const dirent* e) {
        if (!candidate(e) || stuck_.count(std::string_view(e->d_name)) != 0) return;
        if (!any || newestFirst < e->d_name) newestFirst = e->d_name;
        any = true;
    });
    if (!listed) return 0;
    // The newest MAX_WAITING names, smallest on top: one pushed out is older than all
    // of them, so it is removed at once and the listing's memory stays bounded.
    std::priority_queue<std::string, std::vector<std::string>, std::greater<>> newest;
    std::size_t removed = 0;
    forEachEntry(dirFd_, [&](const dirent* e) {
        const std::string_view name = e->d_name;
        if (name.find(".json.tmp-") != std::string_view::npos && e->d_type != DT_DIR) {
            removeIfAbandoned(e->d_name);
            return;
        }
        if (!any || !candidate(e) || name > newestFirst) return;
        std::string owned(name);
        if (stuck_.count(owned) != 0) return;
        newest.push(std::move(owned));
        if (newest.size() <= MAX_WAITING) return;
        struct stat st {};
        // A folder named like a notification is left alone, as when it is taken.
        if (::fstatat(dirFd_, newest.top().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
            ::unlinkat(dirFd_, newest.top().c_str(), 0) == 0)
            ++removed;
        newest.pop();
    });
    listed_.resize(newest.size());
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        listed_[i] = newest.top();
        newest.pop();
    }
    return removed;
}

std::vector<NotificationFolder::Item> NotificationFolder::take(std::size_t max) {
    std::vector<Item> items;
    if (dirFd_ < 0 || max == 0) return items;
    try {
        if (nextListed_ >= listed_.size()) {
            if (const std::size_t removed = list(); removed > 0) {
                Item flood;
                flood.floodDropped = removed;
                items.push_back(std::move(flood));
            }
        }
        while (items.size() < max && nextListed_ < listed_.size()) {
            const std::string& name = listed_[nextListed_++];
            if (std::optional<Item> item = takeOne(name)) items.push_back(std::move(*item));
        }
    } catch (...) {
        // Out of memory: what was taken so far is handed on, the rest waits.
        listed_.clear();
        nextListed_ = 0;
    }
    return items;
}

void NotificationFolder::removeIfAbandoned(const char* name) {
    struct stat st {};
    if (::fstatat(dirFd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return;
    if (::time(nullptr) - st.st_mtime >= ABANDONED_SECONDS) ::unlinkat(dirFd_, name, 0);
}

std::optional<NotificationFolder::Item> NotificationFolder::takeOne(const std::string& name) {
    auto removed = [&](std::string why) -> std::optional<Item> {
        if (::unlinkat(dirFd_, name.c_str(), 0) != 0 && errno != ENOENT) stuck_.insert(name);
        return Item{std::nullopt, std::move(why)};
    };
    const int fd = ::openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return std::nullopt;
        return removed(err == ELOOP ? "a symbolic link, which is never followed" : "cannot be read");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return removed(S_ISREG(st.st_mode) ? "not the player's own file" : "not a regular file");
    }
    // Removed before it is read: a file that cannot be removed would come back every look.
    if (::unlinkat(dirFd_, name.c_str(), 0) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == ENOENT) return std::nullopt;
        stuck_.insert(name);
        return Item{std::nullopt, "cannot be removed from the folder, so it is left there unread"};
    }
    if (st.st_size > static_cast<off_t>(MAX_BYTES)) {
        ::close(fd);
        return Item{std::nullopt, "larger than " + std::to_string(MAX_BYTES) + " bytes"};
    }
    std::string bytes(MAX_BYTES + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > MAX_BYTES) return Item{std::nullopt, "larger than " + std::to_string(MAX_BYTES) + " bytes"};
    bytes.resize(got);
    Item item;
    PushNotification n;
    if (parse(bytes, n, item.dropped))
        item.notification = std::move(n);
    else if (item.dropped.empty())
        item.dropped = "cannot be read";
    return item;
}

} // namespace vl
