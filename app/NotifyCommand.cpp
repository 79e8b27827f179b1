/*
 * Leaves a notification or a link in a data folder for a game to pick up, each checked before it
 * is dropped there.
 */
#include "app/NotifyCommand.h"

#include <SDL.h>

#include <cstdio>

#include "platform/sdk/LinkInbox.h"
#include "platform/sdk/NotificationFolder.h"
#include "platform/sdk/SocialNetwork.h"

namespace vl {

int sendNotification(const std::string& json, const std::string& dataDir, std::string& error) {
    PushNotification parsed;
    std::string why;
    // The parsed form serves only as a check; the drop below passes on the original text.
    if (!NotificationFolder::parse(json, parsed, why)) {
        error = "--notify wants a notification: " + why;
        return 2;
    }
    std::string dir = dataDir;
    if (dir.empty()) {
        char* p = SDL_GetPrefPath("Vorlance", "Vorlance");
        if (p) dir = p;
        // SDL allocated this string, so SDL frees it, once dir holds its own copy. Freeing null
        // does nothing, so a failed lookup just leaves dir empty.
        SDL_free(p);
    }
    std::string reason;
    if (!NotificationFolder::drop(dir, json, reason)) {
        error = "notification not sent: " + reason;
        return 1;
    }
    return 0;
}

bool handLinkToRunningGame(const std::string& dataDir, const std::string& link) {
#ifdef __EMSCRIPTEN__
    (void)dataDir;
    (void)link;
    return false;
#else
    if (link.empty()) return false;
    // The address is never printed: it came from whatever page was clicked.
    std::string error;
    if (!appLinkAllowed(link, error)) {
        std::fprintf(stderr, "vorlance: app link ignored: %s\n", error.c_str());
        return false;
    }
    // Success rests on the drop alone: no answer from the game is checked here.
    if (!LinkInbox::drop(dataDir, link, error)) {
        std::fprintf(stderr, "vorlance: the link could not be handed to the running game: %s\n",
                     error.c_str());
        return false;
    }
    std::printf("vorlance: the link went to the game running on %s\n", dataDir.c_str());
    return true;
#endif
}

} // namespace vl
