#pragma once

#include <memory>
#include <string>

#include "platform/render/Image.h"

namespace vl {

// A promotion with its icon, as the cross-promotion client hands it to the button.
class CrossPromotionResult {
public:
    std::string appName;
    std::string appUrl;
    std::string appBundleId;
    std::shared_ptr<const Image> texture;
    // The icon as the button draws it, made with the icon off the main thread; null
    // when the result was made elsewhere (the button then makes it).
    std::shared_ptr<const Image> shownIcon;

    CrossPromotionResult(std::string name, std::string url, std::string bundleId,
                         std::shared_ptr<const Image> icon)
        : appName(std::move(name)), appUrl(std::move(url)), appBundleId(std::move(bundleId)),
          texture(std::move(icon)) {}
};

} // namespace vl
