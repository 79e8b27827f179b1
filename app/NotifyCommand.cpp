/*
 * Checks a notification's JSON, then drops it into the data folder, with a separate exit code for
 * each kind of failure.
 */
#include "app/NotifyCommand.h"

#include <SDL.h>

#include <cstdio>

#include "platform/sdk/NotificationFolder.h"

namespace vl {

int sendNotification(const std::string& json, const std::string& dataDir) {
    PushNotification parsed;
    std::string why;
    // Parsing only guards the folder against bad input: the text itself is passed on, not
    // `parsed`.
    if (!NotificationFolder::parse(json, parsed, why)) {
        std::fprintf(stderr, "vorlance: --notify wants a notification: %s\n", why.c_str());
        return 2;
    }
    std::string dir = dataDir;
    if (dir.empty()) {
        // SDL hands over ownership of the path; on null, `dir` stays empty.
        char* p = SDL_GetPrefPath("Vorlance", "Vorlance");
        if (p) dir = p;
        SDL_free(p);
    }
    std::string error;
    if (!NotificationFolder::drop(dir, json, error)) {
        std::fprintf(stderr, "vorlance: notification not sent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace vl
