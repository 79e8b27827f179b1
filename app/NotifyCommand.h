#pragma once

#include <string>

namespace vl {

// `vorlance --notify JSON [--data-dir DIR]`: hands one notification to the game that
// runs on DIR (the user's data folder when empty), or to the next one that starts
// there, without touching the folder's lock. Returns the exit code: 0 sent, 1 the
// folder cannot take it, 2 not a notification, with the reason in `error`.
[[nodiscard]] int sendNotification(const std::string& json, const std::string& dataDir, std::string& error);

// A start through a link (--open-url) on a folder whose game runs: the link goes to
// that game instead. True when it was handed over (and said so on one line); false
// for no link, one the game would ignore (said in one line), or a folder that cannot
// take it: the second start is then refused as any other.
bool handLinkToRunningGame(const std::string& dataDir, const std::string& link);

} // namespace vl
