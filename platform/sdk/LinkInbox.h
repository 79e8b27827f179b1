#pragma once

// The desktop's way to hand an app link to a running game: a second `vorlance
// --open-url ADDRESS` on a data folder whose game runs drops the address as one file
// into the folder "links" there, and the running game takes it out, as a phone hands
// a tapped link to the app already open. The folder is the player's alone (0700,
// owned by the player, never a link); each file is written 0600 under a temporary name
// and renamed, so the game only ever reads a whole address; a file that is a link,
// another user's, readable by others, or too long is removed unread.

#include <cstddef>
#include <string>
#include <vector>

namespace vl {

class LinkInbox {
public:
    static constexpr const char* FOLDER_NAME = "links";
    static constexpr std::size_t MAX_BYTES = 2048;   // the longest address the game takes
    static constexpr std::size_t MAX_PER_CHECK = 64; // a flood waits for later checks

    // Drops `address` for the game on `dataDir`; false with a one-line reason.
    [[nodiscard]] static bool drop(const std::string& dataDir, const std::string& address,
                                   std::string& error);

    // Watches `dataDir`'s folder (made when missing); links dropped before the game
    // started are there at the first check. A folder that cannot be watched is said in
    // `error` and ok() is false.
    LinkInbox(const std::string& dataDir, std::string& error);
    ~LinkInbox();
    LinkInbox(const LinkInbox&) = delete;
    LinkInbox& operator=(const LinkInbox&) = delete;

    [[nodiscard]] bool ok() const { return dirFd_ >= 0; }
    // True when something may be waiting; a poll of the watch, it never waits and
    // allocates nothing.
    [[nodiscard]] bool pending();
    // The addresses waiting, oldest name first, each file removed once read;
    // `dropped` counts the files removed unread.
    std::vector<std::string> take(int& dropped);

private:
    int dirFd_ = -1;
    int watchFd_ = -1;
    bool first_ = true;
};

} // namespace vl
