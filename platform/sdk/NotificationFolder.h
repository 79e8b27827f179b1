#pragma once

// The desktop's way to push a notification to a running game: `vorlance --notify JSON`
// drops one file into the folder "notifications" of the data folder, and the game
// takes it out. The folder is the player's alone (0700, files 0600, owned by the
// player), nothing in it is reached through a link, and each file is written under a
// temporary name and renamed, so the game only ever sees whole notifications. Sending
// never touches the data folder's lock: the game that owns the folder is the one the
// notification is for.
//
// A notification is one JSON object of at most 4096 bytes (the push services' own
// payload limit), nested at most 16 deep, with only these members:
//   "title"           text, optional
//   "body"            text, optional
//   "additionalData"  object or null, optional
// Titles and bodies hold no control characters: they are written to the log.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/Push.h"

namespace vl {

class NotificationFolder {
public:
    static constexpr const char* FOLDER_NAME = "notifications";
    static constexpr std::size_t MAX_BYTES = 4096;
    static constexpr int MAX_DEPTH = 16;
    // Files waiting at most: in a flood beyond this many the oldest are removed unread.
    static constexpr std::size_t MAX_WAITING = 10000;

    // One file taken out of the folder: a notification, or why it was dropped.
    struct Item {
        std::optional<PushNotification> notification;
        std::string dropped; // one line, never the file's content
        // Not one file but this many of the oldest, removed unread in a flood.
        std::size_t floodDropped = 0;
    };

    // Reads one notification into `out`; false with a one-line `error`. Never throws.
    [[nodiscard]] static bool parse(std::string_view bytes, PushNotification& out, std::string& error);

    // Drops `json` into the folder of the data folder `dataDir`, creating the folder
    // (0700) when it is missing; the data folder itself must exist. The text is checked
    // with parse() first. False with a one-line reason. Never throws.
    [[nodiscard]] static bool drop(const std::string& dataDir, std::string_view json, std::string& error);

    // Opens the folder in `dataDir`, creating it when missing and narrowing it to 0700
    // when it is wider. See ok() and error().
    explicit NotificationFolder(const std::string& dataDir);
    ~NotificationFolder();
    NotificationFolder(const NotificationFolder&) = delete;
    NotificationFolder& operator=(const NotificationFolder&) = delete;

    [[nodiscard]] bool ok() const { return dirFd_ >= 0; }
    // Why the folder cannot be watched (one line).
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // Takes at most `max` ".json" files out of the folder, on a watcher thread:
    // - in name order (the sender names them by time), each removed as read, none twice;
    // - beyond MAX_WAITING, the oldest are removed unread and reported as one item;
    // - files being written are left alone, one untouched for a minute is removed;
    // - never logs, never throws.
    std::vector<Item> take(std::size_t max);
    // Files the last listing found that are not taken yet.
    [[nodiscard]] std::size_t listedWaiting() const { return listed_.size() - nextListed_; }

private:
    std::optional<Item> takeOne(const std::string& name);
    void removeIfAbandoned(const char* name);
    // Lists the folder into listed_, in name order; returns how many old ones it removed.
    std::size_t list();

    std::string path_;
    std::string error_;
    int dirFd_ = -1;
    // Files that could not be removed: reported once, then left alone.
    std::set<std::string, std::less<>> stuck_;
    std::vector<std::string> listed_; // the last listing, in name order
    std::size_t nextListed_ = 0;
};

} // namespace vl
