// The verbs both clients offer, each one start() of the client at hand (curl's on the
// desktop, the browser's fetch in the page).
#include "platform/net/HttpClient.h"

namespace vl {

std::unique_ptr<HttpRequest> HttpClient::post(const std::string& url, const Headers& headers,
                                              std::string body, const HttpLimits* limits) {
    return start(url, headers, &body, limits ? *limits : defaults_);
}

std::unique_ptr<HttpRequest> HttpClient::get(const std::string& url, const HttpLimits* limits) {
    return start(url, {}, nullptr, limits ? *limits : defaults_);
}

std::unique_ptr<HttpRequest> HttpClient::get(const std::string& url, const Headers& headers,
                                             const HttpLimits* limits) {
    return start(url, headers, nullptr, limits ? *limits : defaults_);
}

std::unique_ptr<HttpRequest> HttpClient::put(const std::string& url, const Headers& headers, std::string body,
                                             const HttpLimits* limits) {
    return start(url, headers, &body, limits ? *limits : defaults_, /*put=*/true);
}

} // namespace vl
