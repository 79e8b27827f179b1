#pragma once

// Files in the player's data folder belong to the player alone and are never
// reached through a link someone else put there: folders are made 0700, files
// 0600, a file is appended to only when it is a regular file at that very
// name, and a file that is rewritten is replaced whole by a rename. Each call
// returns false (or -1) with a one-line reason in `error`; none throws.
#include <cstddef>
#include <string>

namespace vl::files {

// Creates `dir` and its missing parents, each new one 0700. Folders that
// already exist keep their mode (the player may have chosen a shared one).
bool makePrivateDirectories(const std::string& dir, std::string& error);

struct AppendOptions {
    // Also accept a named pipe: a writer thread may stream to a tool that reads
    // it. The pipe is left non-blocking: nothing may wait on its reader.
    bool pipeToo = false;
    // Open for reading as well, to look back at what the file ends with.
    bool readToo = false;
};

// Opens `path` to append to, creating it 0600. Refuses a symbolic link at
// `path` (dangling or not: nothing is created at its target) and anything but
// a regular file. Close-on-exec. A file this user owns that others may read is
// narrowed to 0600. Returns the descriptor, or -1.
int openForAppend(const std::string& path, std::string& error, AppendOptions options = {});

// Replaces `path` with exactly these bytes, or leaves it as it was: they go to
// a temporary file in the same folder, are synced, and the file is renamed
// over `path`. A link at `path` is replaced itself, never followed. Temporary files
// that an earlier run left at `path` when it died mid-write are removed first.
bool replaceFile(const std::string& path, const void* data, std::size_t size, std::string& error);

// True when `path` names a symbolic link (dangling or not).
bool isSymlink(const std::string& path);

} // namespace vl::files
