// HTTP on libcurl's multi interface, against the local cross-promotion service on
// loopback: what a request carries and brings back, every bound it keeps, and that
// no poll and no abandon ever waits, not even on a name look-up that takes seconds.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "../support/PromoService.h"
#include "platform/net/HttpClient.h"
#include "services/CrossPromotionRecords.h"
#include "services/Security.h"

using namespace vl;
using Clock = std::chrono::steady_clock;

namespace {
constexpr const char* SLOW_NAME = "slow-lookup.test";
constexpr auto SLOW_LOOK_UP = std::chrono::seconds(3);
} // namespace

// Name look-ups of SLOW_NAME take three seconds and then find the loopback address;
// every other name goes to the system as usual. libcurl's resolver thread calls this.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && std::strcmp(node, SLOW_NAME) == 0) {
        std::this_thread::sleep_for(SLOW_LOOK_UP);
        return real("127.0.0.1", service, hints, res);
    }
    return real(node, service, hints, res);
}

namespace {

// A frame that waited on the network would wait seconds (the service stalls for good,
// look-ups take 3 s); a loaded machine under the sanitizers stretches an ordinary frame
// to a few hundred milliseconds, which must not count.
constexpr double SLOWEST_FRAME_MS = 1000;

class Http : public ::testing::Test {
protected:
    test::TempFolder folder{"vl-http"};
    std::string key = test::makeKey();
    std::string icon = test::pngBytes(test::makeIcon(48, 90));
    double slowestMs = 0;

    void SetUp() override {
        test::Promotion().writeTo(folder);
        folder.write("puzzle.png", icon);
    }
    void TearDown() override { EXPECT_LT(slowestMs, SLOWEST_FRAME_MS) << "a call waited on the network"; }

    template <typename F> void timed(F&& f) {
        const auto t0 = Clock::now();
        f();
        slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Polls once a frame until the request is done (bounded: 30 s). The frames it took.
    int finish(HttpClient& http, HttpRequest& r) {
        int frames = 0;
        for (; frames < 1800 && !r.isDone(); ++frames) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            timed([&] { http.poll(); });
        }
        EXPECT_TRUE(r.isDone());
        return frames;
    }
    std::string envelope(const std::string& json) { return promo::requestBody(json, key); }
};

const HttpClient::Headers JSON{{"Content-Type", "application/json"}};

TEST_F(Http, APostCarriesItsHeadersAndBody) {
    test::PromoService service(folder.path, key);
    HttpClient http;
    const std::string click = promo::toJson(CrossPromotionPostData{"d", "LinuxPlayer", "b", 2, "click", "p"});
    auto ok = http.post(service.base() + "/api/action", JSON, envelope(click));
    auto noType = http.post(service.base() + "/api/action", {}, envelope(click));
    finish(http, *ok);
    finish(http, *noType);
    EXPECT_EQ(ok->error(), "");
    EXPECT_EQ(ok->status(), 200);
    EXPECT_EQ(ok->body(), "{}");
    EXPECT_EQ(noType->status(), 400) << "the service wants its Content-Type";
    EXPECT_EQ(noType->error(), "HTTP status 400");
    const auto seen = service.requests(); // in either order: both ran at once
    ASSERT_EQ(seen.size(), 2u);
    const auto& carried = seen[0].contains("record") ? seen[0] : seen[1];
    const auto& refused = seen[0].contains("record") ? seen[1] : seen[0];
    EXPECT_EQ(carried.at("record").dump(), nlohmann::json::parse(click).dump());
    EXPECT_TRUE(refused.contains("refused"));
    EXPECT_EQ(http.running(), 0u);
    EXPECT_EQ(http.finished(), 2u);
}

TEST_F(Http, AGetBringsTheBytesBack) {
    test::PromoService service(folder.path, key);
    HttpClient http;
    auto r = http.get(service.base() + "/icons/puzzle.png");
    finish(http, *r);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->body(), icon);
}

struct Bound {
    const char* name;
    std::vector<std::string> faults;
    std::string path; // on the service; a full address when it has a scheme
    HttpLimits limits;
    const char* error; // a part of the error text; "" for success
};

void PrintTo(const Bound& b, std::ostream* os) { *os << b.name; }

HttpLimits with(void (*change)(HttpLimits&)) {
    HttpLimits l;
    change(l);
    return l;
}

class HttpBounds : public Http, public ::testing::WithParamInterface<Bound> {};

TEST_P(HttpBounds, Hold) {
    const Bound& b = GetParam();
    test::PromoService service(folder.path, key, b.faults);
    HttpClient http(b.limits);
    const std::string url = b.path.find("://") != std::string::npos ? b.path : service.base() + b.path;
    std::unique_ptr<HttpRequest> r;
    timed([&] { r = url.ends_with(".png") ? http.get(url) : http.post(url, JSON, envelope("{}")); });
    finish(http, *r);
    if (*b.error == '\0') {
        EXPECT_EQ(r->error(), "");
        EXPECT_FALSE(r->body().empty());
    } else {
        EXPECT_NE(r->error().find(b.error), std::string::npos) << r->error();
        EXPECT_EQ(r->error().find("127.0.0.1"), std::string::npos) << "no address in error texts";
    }
    EXPECT_LE(r->body().size(), b.limits.maxResponseBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Service, HttpBounds,
    ::testing::Values(
        Bound{"CapCountedWithoutALength",
              {"huge"},
              "/api/ads",
              with([](HttpLimits& l) { l.maxResponseBytes = 64 * 1024; }),
              "larger than 65536 bytes"},
        Bound{"CapOnAnAnnouncedLength",
              {"icon-huge"},
              "/icons/puzzle.png",
              with([](HttpLimits& l) { l.maxResponseBytes = 64 * 1024; }),
              "larger than 65536 bytes"},
        Bound{"OverallTimeOut",
              {"stall"},
              "/api/ads",
              with([](HttpLimits& l) { l.totalTimeoutMs = 800; }),
              "Timeout"},
        Bound{"LowSpeedAbort",
              {"drip"},
              "/api/ads",
              with([](HttpLimits& l) {
                  l.lowSpeedBytesPerSecond = 100;
                  l.lowSpeedSeconds = 1;
              }),
              "Timeout"},
        Bound{"NoRedirectToAFile", {"redirect:file:///etc/passwd"}, "/api/ads", {}, "Unsupported protocol"},
        Bound{"NoRedirectToFtp", {"redirect:ftp://127.0.0.1/x"}, "/api/ads", {}, "Unsupported protocol"},
        Bound{"FewRedirects", {"redirect:/loop"}, "/api/ads", {}, "redirects"},
        Bound{"RedirectsOnTheWeb",
              {"icon-redirect:/icons/puzzle.png?redirected=1"},
              "/icons/puzzle.png",
              {},
              ""},
        Bound{"OnlyWebAddresses", {}, "file:///etc/passwd", {}, "not an http or https address"},
        Bound{"ClosedPort", {}, "http://127.0.0.1:1/api/ads", {}, "connect"},
        Bound{"CutShort", {"close"}, "/api/ads", {}, "partial"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Http, AHeaderWithALineBreakIsRefused) {
    HttpClient http;
    auto r = http.post("http://127.0.0.1:1/", {{"X-Test", "a\r\nHost: elsewhere"}}, "{}");
    EXPECT_TRUE(r->isDone());
    EXPECT_NE(r->error().find("line break"), std::string::npos);
}

// The look-up runs on libcurl's thread while frames go on; a request let go in the
// middle of it, and a client closed in the middle of another, return at once.
TEST_F(Http, ASlowLookUpNeverHoldsAFrame) {
    test::PromoService service(folder.path, key);
    const std::string port = service.base().substr(service.base().rfind(':'));
    const std::string url = std::string("http://") + SLOW_NAME + port + "/icons/puzzle.png";
    HttpClient http;
    std::unique_ptr<HttpRequest> waited, dropped;
    timed([&] {
        waited = http.get(url);
        dropped = http.get(url);
    });
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        timed([&] { http.poll(); });
    }
    ASSERT_FALSE(dropped->isDone()) << "still looking the name up";
    timed([&] { dropped.reset(); });
    const auto t0 = Clock::now();
    const int frames = finish(http, *waited);
    EXPECT_EQ(waited->error(), "");
    EXPECT_EQ(waited->body(), icon);
    EXPECT_GE(Clock::now() - t0, SLOW_LOOK_UP - std::chrono::milliseconds(500))
        << "the look-up was the slow one";
    EXPECT_GT(frames, 60) << "frames went on during the look-up";

    auto unfinished = std::make_unique<HttpClient>();
    auto left = unfinished->get(url);
    unfinished->poll();
    timed([&] { unfinished.reset(); });
    EXPECT_TRUE(left->isDone());
    EXPECT_FALSE(left->error().empty());
}

} // namespace
