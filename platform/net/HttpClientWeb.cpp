// The page's HttpClient: each request is the browser's own fetch, started at once and
// read by poll() once it has ended (platform/net/library_http.js keeps its state).

#ifdef __EMSCRIPTEN__

#include "platform/net/HttpClient.h"

#include <algorithm>

#include "platform/net/RequestChecks.h"

extern "C" {
// The request's handle, or 0 when the browser would not start it.
int vl_http_start(const char* method, const char* url, const char* headerLines, const char* body,
                  int bodySize, int totalMs, int lowSpeedBytes, int lowSpeedSeconds, int maxBytes,
                  int redirects);
// 0 while under way, then 1; the status, the body's size and its bytes, the error text.
int vl_http_done(int id);
int vl_http_status(int id);
int vl_http_body_size(int id);
void vl_http_body_copy(int id, char* into);
int vl_http_error(int id, char* into, int room);
// Aborts it if still running and forgets it.
void vl_http_drop(int id);
}

namespace vl {

namespace {

int clampedInt(long v) { return static_cast<int>(std::clamp<long>(v, 0, 0x7fffffff)); }

} // namespace

HttpRequest::~HttpRequest() {
    if (client_) client_->release(this);
}

void HttpRequest::finish(std::string error) {
    done_ = true;
    error_ = std::move(error);
}

HttpClient::HttpClient(HttpLimits defaults) : defaults_(defaults) {}

HttpClient::~HttpClient() {
    for (HttpRequest* r : active_) {
        vl_http_drop(r->fetch_);
        r->fetch_ = 0;
        r->client_ = nullptr;
        r->finish("the HTTP client was closed");
    }
    active_.clear();
}

std::unique_ptr<HttpRequest> HttpClient::start(const std::string& url, const Headers& headers,
                                               std::string* body, const HttpLimits& limits, bool put) {
    std::unique_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = url;
    r->cap_ = limits.maxResponseBytes;
    if (const char* why = http::refused(url, headers)) {
        r->finish(why);
        return r;
    }
    std::string lines;
    for (const auto& [name, value] : headers)
        lines += name + ": " + value + "\n";
    if (body) r->payload_ = std::move(*body);
    const int id =
        vl_http_start(put    ? "PUT"
                      : body ? "POST"
                             : "GET",
                      url.c_str(), lines.c_str(), r->payload_.data(),
                      clampedInt(static_cast<long>(r->payload_.size())), clampedInt(limits.totalTimeoutMs),
                      clampedInt(limits.lowSpeedBytesPerSecond), clampedInt(limits.lowSpeedSeconds),
                      clampedInt(static_cast<long>(std::min<std::size_t>(limits.maxResponseBytes, 1u << 30))),
                      clampedInt(limits.maxRedirects));
    if (id <= 0) {
        r->finish("the HTTP client could not start");
        return r;
    }
    r->fetch_ = id;
    r->client_ = this;
    active_.push_back(r.get());
    return r;
}

void HttpClient::release(HttpRequest* r) {
    if (r->fetch_) {
        vl_http_drop(r->fetch_);
        r->fetch_ = 0;
    }
    std::erase(active_, r);
    r->client_ = nullptr;
}

void HttpClient::poll() {
    // Backwards: a finished request leaves the list.
    for (std::size_t i = active_.size(); i-- > 0;) {
        HttpRequest* r = active_[i];
        if (!vl_http_done(r->fetch_)) continue;
        r->status_ = vl_http_status(r->fetch_);
        r->body_.resize(static_cast<std::size_t>(vl_http_body_size(r->fetch_)));
        if (!r->body_.empty()) vl_http_body_copy(r->fetch_, r->body_.data());
        char why[160];
        const int n = vl_http_error(r->fetch_, why, sizeof why);
        release(r);
        r->finish(std::string(why, static_cast<std::size_t>(std::clamp(n, 0, int(sizeof why) - 1))));
        ++finished_;
    }
}

} // namespace vl

#endif
