#pragma once

// Files in the player's data folder belong to the player alone and are never reached
// through a link someone else put there:
// - folders are made 0700, files 0600;
// - a file is appended to only when it is a regular file at that very name;
// - a rewritten file is replaced whole by a rename.
// A failure sets `error` to one line; nothing throws.
#include <cstddef>
#include <optional>
#include <string>

namespace vl::files {

// Creates `dir` and its missing parents, each new one 0700. Folders that
// already exist keep their mode (the player may have chosen a shared one).
[[nodiscard]] bool makePrivateDirectories(const std::string& dir, std::string& error);

struct AppendOptions {
    // Also accept a named pipe: a writer thread may stream to a tool that reads
    // it. The pipe is left non-blocking: nothing may wait on its reader.
    bool pipeToo = false;
    // Open for reading as well, to look back at what the file ends with.
    bool readToo = false;
};

// The descriptor of `path` opened close-on-exec to append to, created 0600. A symbolic
// link there (nothing is made at its target) or anything but a regular file is refused;
// a file of this user that others may read is narrowed to 0600.
[[nodiscard]] std::optional<int> openForAppend(const std::string& path, AppendOptions options,
                                               std::string& error);

// Replaces `path` whole with these bytes, or leaves it as it was (a synced temporary file
// renamed over it; a link there is replaced, never followed; a dead run's leftovers go).
[[nodiscard]] bool replaceFile(const std::string& path, const void* data, std::size_t size,
                               std::string& error);

// True when `path` names a symbolic link (dangling or not).
[[nodiscard]] bool isSymlink(const std::string& path);

} // namespace vl::files
