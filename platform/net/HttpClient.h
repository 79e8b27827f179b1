#pragma once

// HTTP requests that never hold up a frame: on libcurl's multi interface, and in the
// web page on the browser's fetch (HttpClientWeb.cpp), behind the same interface.
//
//   HttpClient http;                    // a scene system: polled before every frame
//   scene.addSystem(&http);
//   auto r = http.post(url, {{"Content-Type", "application/json"}}, body);
//   ... each frame: if (r->isDone()) use r->error(), r->status(), r->body();
//   r.reset();                          // dropping a request abandons it
//
// - Nothing blocks: one non-blocking curl_multi_perform a frame, look-ups on libcurl's
//   resolver thread, an abandoned request let go without waiting for its look-up.
// - Every request is bounded: connect (look-up included) and overall time-outs, a
//   low-speed abort, a cap on the response's size, a few redirects.
// - http and https only, after redirects too; TLS verified; https never redirected to http.
// - In the page the browser does the connecting and TLS: the overall time-out, the
//   low-speed abort (which there also covers the wait for a connection) and the size
//   cap hold as here; redirects are the browser's own (at most 20; none when the
//   limit is 0); its trust store decides certificates; the service must allow the
//   page's origin (CORS), or the request fails like an unreachable one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Scene.h"

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace vl {

struct HttpLimits {
    long connectTimeoutMs = 5000;     // name look-up and connection
    long totalTimeoutMs = 20000;      // the whole transfer
    long lowSpeedBytesPerSecond = 32; // slower than this ...
    long lowSpeedSeconds = 8;         // ... for this long aborts
    std::size_t maxResponseBytes = 1 << 20;
    long maxRedirects = 3;
};

class HttpClient;

// One transfer. Owned by whoever asked for it; destroying it before it is done
// abandons the transfer at once (nothing is reported for it).
class HttpRequest {
public:
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    [[nodiscard]] bool isDone() const { return done_; }
    // Empty when the transfer succeeded with a status below 400. Texts are generic
    // ("Timeout was reached", "HTTP status 404"): they never carry the address.
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] long status() const { return status_; } // 0 until a response came
    [[nodiscard]] const std::string& body() const { return body_; }
    // The transfer failed because TLS could not be set up or the server's certificate
    // was refused (not signed by a trusted authority, or not for this host).
    [[nodiscard]] bool certificateRefused() const { return certificateRefused_; }

private:
    friend class HttpClient;
    HttpRequest() = default;
    void finish(std::string error);

    HttpClient* client_ = nullptr;
#ifdef __EMSCRIPTEN__
    int fetch_ = 0; // the page's handle on the browser's request
#else
    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self);
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    bool overCap_ = false;
#endif
    std::string url_;
    std::string payload_;
    std::string body_;
    std::string error_;
    std::size_t cap_ = 0;
    long status_ = 0;
    bool certificateRefused_ = false;
    bool done_ = false;
};

class HttpClient : public SceneSystem {
public:
    using Headers = std::map<std::string, std::string>;

    explicit HttpClient(HttpLimits defaults = {});
    ~HttpClient() override; // requests still running end with an error
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A request that cannot even be set up (a bad address, a header with a line
    // break) comes back already done, with its error.
    [[nodiscard]] std::unique_ptr<HttpRequest> post(const std::string& url, const Headers& headers,
                                                    std::string body, const HttpLimits* limits = nullptr);
    [[nodiscard]] std::unique_ptr<HttpRequest> get(const std::string& url,
                                                   const HttpLimits* limits = nullptr);
    [[nodiscard]] std::unique_ptr<HttpRequest> get(const std::string& url, const Headers& headers,
                                                   const HttpLimits* limits = nullptr);
    [[nodiscard]] std::unique_ptr<HttpRequest> put(const std::string& url, const Headers& headers,
                                                   std::string body, const HttpLimits* limits = nullptr);

    // Moves every transfer on without waiting and finishes those that ended.
    void poll();
    void beforeUpdate(float) override { poll(); }

    [[nodiscard]] std::size_t running() const { return active_.size(); }
    // Transfers that have ended (done or failed) since the client was made.
    [[nodiscard]] std::uint64_t finished() const { return finished_; }
    [[nodiscard]] const HttpLimits& defaults() const { return defaults_; }
    // A PEM file of the authorities that https servers' certificates are checked
    // against from the next request on, instead of the system's; empty: the system's.
    // The page has the browser's, which it cannot replace.
    void setCertificateAuthorities(std::string pemFile) { authorities_ = std::move(pemFile); }

private:
    friend class HttpRequest;
    std::unique_ptr<HttpRequest> start(const std::string& url, const Headers& headers, std::string* body,
                                       const HttpLimits& limits, bool put = false);
    void release(HttpRequest* r);

    HttpLimits defaults_;
    std::string authorities_;
#ifndef __EMSCRIPTEN__
    CURLM* multi_ = nullptr;
#endif
    std::vector<HttpRequest*> active_;
    std::uint64_t finished_ = 0;
};

} // namespace vl
