/*
 * Hands web addresses and screenshots to functions of the page's script, and turns what they
 * return into log lines and the message kept in told_.
 */
#include "app/WebServices.h"

#ifdef __EMSCRIPTEN__

#include "platform/engine/Log.h"

namespace vl {

// In web/library_vorlance.js.
extern "C" int vl_web_open_tab(const char* address);
extern "C" int vl_web_share_file(const char* path, const char* subject, const char* text);

void WebUrlOpener::openChecked(const std::string& address) {
    // Searching backwards from position 0 can match only at the very start, so a scheme further
    // along the text does not count.
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) {
        Log::info("address not opened: a browser page opens only web addresses");
        return;
    }
    if (!vl_web_open_tab(address.c_str())) Log::warning("address not opened: the browser refused a new tab");
}

void WebShareSheet::share(const std::string& filePath, std::string_view subject, std::string_view text) {
    // A string_view need not end in a zero byte, so both texts are copied into strings that live
    // until the call returns.
    switch (vl_web_share_file(filePath.c_str(), std::string(subject).c_str(), std::string(text).c_str())) {
    case 1:
        told_ = "Picture handed to the share sheet";
        break;
    case 2:
        told_ = "No share sheet: downloaded as \"shared img.png\"";
        Log::info("this browser has no share sheet for pictures: the screenshot is downloaded as \"shared "
                  "img.png\"");
        break;
    default:
        told_ = "Screenshot not shared";
        Log::warning("screenshot not shared: the page could not read it back");
        break;
    }
}

} // namespace vl

#endif
