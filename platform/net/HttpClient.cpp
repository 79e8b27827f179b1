/*
 * Runs HTTP transfers on one libcurl multi handle without blocking the caller. start checks the
 * address and headers, sets up an easy handle and lists the request in active_; poll drives the
 * transfers, during which onData gathers the bodies, then detaches the ended ones and marks them
 * done. Request and client point at each other while a transfer runs, and whichever is destroyed
 * first cuts the link. No lock guards this state, so requests and their client belong on one
 * thread.
 */
#include "platform/net/HttpClient.h"

#include "platform/net/RequestChecks.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace vl {

namespace {

void globalInit() {
    // libcurl's global set-up is shared by the whole process, so several clients must not each run
    // it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The results that mean TLS could not be trusted, as opposed to a network that failed.
bool refusesTheCertificate(CURLcode code) {
    // Time-outs, failed look-ups and refused connections fall to the default, so a caller can tell
    // a TLS problem from being offline.
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- HttpRequest ----------------------------------------------------------------

HttpRequest::~HttpRequest() {
    // The handle goes first, because libcurl may use the header list for as long as the transfer
    // is attached. client_ is null if the request never started, has ended or has outlived its
    // client.
    if (client_) client_->release(this);
    if (headers_) curl_slist_free_all(headers_);
}

// An empty error means success. The request is done either way, so a caller has to look at error()
// too.
void HttpRequest::finish(std::string error) {
    done_ = true;
    error_ = std::move(error);
}

std::size_t HttpRequest::onData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    // The check below subtracts from the cap instead of adding to the size, so it cannot overflow:
    // with a cap of 100 and 90 bytes held, a chunk of 10 fits and one of 11 is refused. The min
    // keeps the subtraction from going below zero.
    const std::size_t n = size * count;
    // Counted here as well as announced lengths: a server that sends no length, or
    // lies about it, is cut off at the cap all the same.
    if (n > r->cap_ - std::min(r->cap_, r->body_.size())) {
        // libcurl will report only a general write error for this; the flag lets poll name the
        // real cause.
        r->overCap_ = true;
        return 0; // libcurl aborts the transfer
    }
    r->body_.append(data, n);
    return n;
}

// ---- HttpClient -----------------------------------------------------------------

HttpClient::HttpClient(HttpLimits defaults) : defaults_(defaults) {
    globalInit();
    // May be null on failure, which start and poll check for.
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // release() is not used here because it erases from active_, which this loop is walking.
    // Clearing client_ keeps a request that outlives the client from calling back into it. The
    // easy handles must be gone before the multi handle is cleaned up.
    for (HttpRequest* r : active_) {
        curl_multi_remove_handle(multi_, r->easy_);
        curl_easy_cleanup(r->easy_);
        r->easy_ = nullptr;
        r->client_ = nullptr;
        r->finish("the HTTP client was closed");
    }
    active_.clear();
    if (multi_) curl_multi_cleanup(multi_);
}

// Returns a request in every case; one that fails on the way is already done, with client_ still
// null, so its destructor leaves the client alone. A given body is moved from.
std::unique_ptr<HttpRequest> HttpClient::start(const std::string& url, const Headers& headers,
                                               std::string* body, const HttpLimits& limits, bool put) {
    std::unique_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = url;
    r->cap_ = limits.maxResponseBytes;
    if (const char* why = http::refused(url, headers)) {
        r->finish(why);
        return r;
    }
    for (const auto& [name, value] : headers)
        r->headers_ = curl_slist_append(r->headers_, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before a body.
    r->headers_ = curl_slist_append(r->headers_, "Expect:");
    // A null list here means that libcurl ran out of memory while appending.
    if (!multi_ || !r->headers_) {
        r->finish("the HTTP client could not start");
        return r;
    }
    CURL* e = curl_easy_init();
    if (!e) {
        r->finish("the HTTP client could not start");
        return r;
    }
    r->easy_ = e;
    curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    // The way back from a finished handle to its request in poll. The address holds when the
    // unique_ptr is handed to the caller, since the object itself does not move.
    curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpRequest::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers_);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Vorlance/0.1");
    if (body) {
        // libcurl does not copy POSTFIELDS, so the bytes live in the request for as long as the
        // transfer, and the pointer is taken after the move.
        r->payload_ = std::move(*body);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->payload_.data());
        // The size is given outright, so a body with zero bytes in it is sent whole.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->payload_.size()));
        // The body goes as for a POST; only the method's name differs.
        if (put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // Bounds.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // Turns away a response whose announced length is over the cap; onData covers the bytes that
    // really arrive.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxResponseBytes));
    const bool secure = http::startsWith(url, "https://");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on TLS, a redirect never takes the request back to plain text.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // With a limit of 0 a redirect is not followed: its 3xx status comes back as a finished
    // request without an error.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host asked for, on top of the check of its signing
    // chain.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorities_.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, authorities_.c_str());
        // Clears the default certificate directory as well, so that the given file replaces the
        // system's authorities instead of adding to them.
        curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    // Time-outs by polling, never by SIGALRM; an abandoned request does not join the
    // resolver thread of its look-up, which finishes and frees what it holds alone.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        // The request is not linked to the client yet, so its destructor would not free this
        // handle.
        curl_easy_cleanup(e);
        r->easy_ = nullptr;
        r->finish("the HTTP client could not start");
        return r;
    }
    // Linked only once nothing can fail any more: a set client_ means the request is in active_
    // and has a handle on multi_.
    r->client_ = this;
    active_.push_back(r.get());
    return r;
}

// Used both for a transfer that has ended and for one dropped midway. The handle leaves multi_
// before it is cleaned up, as libcurl requires. Body, status and header list stay with the
// request.
void HttpClient::release(HttpRequest* r) {
    if (r->easy_) {
        curl_multi_remove_handle(multi_, r->easy_);
        curl_easy_cleanup(r->easy_);
        r->easy_ = nullptr;
    }
    std::erase(active_, r);
    r->client_ = nullptr;
}

void HttpClient::poll() {
    if (!multi_ || active_.empty()) return;
    int still = 0;
    curl_multi_perform(multi_, &still);
    int left = 0;
    // One perform can end several transfers, so the queue is read until it is empty.
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* e = m->easy_handle;
        const CURLcode code = m->data.result;
        char* priv = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, &priv);
        auto* r = reinterpret_cast<HttpRequest*>(priv);
        if (!r) continue;
        long status = 0;
        // Stays 0 when the transfer failed before a response came.
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        r->status_ = status;
        std::string error;
        // The cap is tested first, since an abort by onData would otherwise show up as libcurl's
        // write error.
        if (r->overCap_ || code == CURLE_FILESIZE_EXCEEDED)
            error = "the response is larger than " + std::to_string(r->cap_) + " bytes";
        else if (code != CURLE_OK)
            error = curl_easy_strerror(code);
        else if (status >= 400)
            error = "HTTP status " + std::to_string(status);
        r->certificateRefused_ = refusesTheCertificate(code);
        // Detaching before finish means a done request no longer refers to the client, so either
        // may be destroyed first.
        release(r); // m points into the handle: read before this line
        r->finish(std::move(error));
        ++finished_;
    }
}

} // namespace vl
