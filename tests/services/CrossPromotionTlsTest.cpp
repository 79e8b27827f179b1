// The cross-promotion client over TLS, for real: the local service speaks https on
// loopback with certificates from a test authority made here with OpenSSL's command
// line. The client takes the service when it is told that authority, refuses a
// certificate from an authority it was not told, a self-signed one and one for another
// host (one line in the log each, no request reaches the service), and never follows
// the service back to plain http.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/PromoService.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/MemoryStore.h"
#include "services/CrossPromotionHandler.h"
#include "services/Security.h"
#include "services/Utils2.h"

using namespace vl;

namespace {

// One OpenSSL command, bounded in time, its output out of the way.
bool openssl(const std::string& args) {
    return std::system(("timeout 60 openssl " + args + " > /dev/null 2>&1").c_str()) == 0;
}

// A test authority and the certificates it and others issue, for keys made here.
struct Certificates {
    test::TempFolder dir{"vl-tls"};
    bool made = false;
    std::string path(const std::string& name) const { return (dir.path / name).string(); }

    Certificates() {
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        dir.write("loopback.ext", "subjectAltName=IP:127.0.0.1\n");
        dir.write("elsewhere.ext", "subjectAltName=DNS:elsewhere.example\n");
        made =
            openssl("req -x509 " + ec + " -days 2 -subj /CN=Vorlance-Test-Authority -keyout " +
                    path("authority.key") + " -out " + path("authority.pem")) &&
            issue("loopback") && issue("elsewhere") &&
            openssl("req -x509 " + ec + " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1" +
                    " -keyout " + path("self.key") + " -out " + path("self.pem"));
    }
    // NAME.pem and NAME.key, signed by the authority, for the names in NAME.ext.
    bool issue(const std::string& name) {
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        return openssl("req " + ec + " -subj /CN=" + name + " -keyout " + path(name + ".key") + " -out " +
                       path(name + ".csr")) &&
               openssl("x509 -req -days 2 -in " + path(name + ".csr") + " -CA " + path("authority.pem") +
                       " -CAkey " + path("authority.key") + " -CAcreateserial -extfile " +
                       path(name + ".ext") + " -out " + path(name + ".pem"));
    }
};

const Certificates& certificates() {
    static const Certificates made;
    return made;
}

class CrossPromotionTls : public ::testing::Test {
protected:
    test::TempFolder folder{"vl-promo-tls"};
    std::string key = test::makeKey();
    test::Promotion promotion;
    MemoryStore store;
    ManualClock clock;
    RecordingUrlOpener opener;
    HttpClient http;
    std::unique_ptr<Scene> scene;
    CrossPromotionHandler* handler = nullptr;
    std::vector<std::string> logged;
    int promotions = 0;
    Event<const CrossPromotionResult&>::Token token = 0;

    void SetUp() override {
        ASSERT_TRUE(certificates().made) << "openssl could not make the test certificates";
        Services::setPrefs(&store);
        Services::setLocalClock(&clock);
        Services::setUrlOpener(&opener);
        Services::setHttp(&http);
        Security::setSecret(key);
        CrossPromotionHandler::appIdentifier = "org.vorlance.test";
        Log::setSink([this](LogLevel level, std::string_view m) {
            if (level >= LogLevel::Warning) logged.emplace_back(m);
        });
        token = CrossPromotionHandler::OnCrossPromotionSuccess.subscribe(
            [this](const CrossPromotionResult&) { ++promotions; });
        promotion.writeTo(folder);
        folder.write(promotion.icon, test::pngBytes(test::makeIcon(64, 230)));
    }
    void TearDown() override {
        scene.reset();
        CrossPromotionHandler::OnCrossPromotionSuccess.unsubscribe(token);
        Log::setSink({});
        Security::setSecret({});
        CrossPromotionHandler::crossPromotionURL.clear();
        Services::setHttp(nullptr);
        Services::setUrlOpener(nullptr);
        Services::setLocalClock(nullptr);
        Services::setPrefs(nullptr);
    }

    // The service speaking https with the certificate NAME.pem.
    std::unique_ptr<test::PromoService> service(const std::string& name,
                                                std::vector<std::string> faults = {}) {
        return std::make_unique<test::PromoService>(
            folder.path, key, std::move(faults), false,
            std::vector<std::string>{"--tls", certificates().path(name + ".pem"),
                                     certificates().path(name + ".key")});
    }
    // Launches the scene against `base` and runs frames until the fetch has ended
    // (at most 15 s of frames, paced in real time).
    void fetchFrom(const std::string& base) {
        ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;
        CrossPromotionHandler::crossPromotionURL = base;
        scene = std::make_unique<Scene>(5);
        scene->createObject("Utils2")->addComponent<Utils2>();
        handler = scene->createObject("CrossPromotionHandler")->addComponent<CrossPromotionHandler>();
        scene->addSystem(&http);
        scene->load();
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 900 && handler->isFetching(); ++i) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            scene->step(1.0f / 60);
        }
        EXPECT_FALSE(handler->isFetching());
    }
};

struct TlsCase {
    const char* name;
    const char* certificate;
    bool authorityTold;
    bool delivers;
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class CrossPromotionTlsCases : public CrossPromotionTls, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(CrossPromotionTlsCases, TakeOnlyACertificateOfTheAuthorityForThisHost) {
    const TlsCase& c = GetParam();
    if (c.authorityTold) http.setCertificateAuthorities(certificates().path("authority.pem"));
    auto https = service(c.certificate);
    fetchFrom(https->base());
    if (c.delivers) {
        EXPECT_EQ(promotions, 1);
        EXPECT_TRUE(CrossPromotionHandler::CrosspromoLoaded());
        EXPECT_EQ(https->count("/api/ads"), 1);
        EXPECT_EQ(https->count("/icons/" + promotion.icon), 1) << "the icon came over the same TLS";
        EXPECT_TRUE(logged.empty()) << logged.front();
    } else {
        EXPECT_EQ(promotions, 0);
        EXPECT_FALSE(CrossPromotionHandler::CrosspromoLoaded());
        EXPECT_EQ(https->count("/api/ads"), 0) << "no request went out over a refused TLS";
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("cross-promotion: the service's certificate was refused: ", 0), 0u)
            << logged[0];
        EXPECT_EQ(logged[0].find("127.0.0.1"), std::string::npos) << "the address stays out of the log";
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, CrossPromotionTlsCases,
                         ::testing::Values(TlsCase{"SignedByTheAuthorityItIsTold", "loopback", true, true},
                                           TlsCase{"SignedByAnAuthorityItIsNotTold", "loopback", false,
                                                   false},
                                           TlsCase{"SelfSigned", "self", true, false},
                                           TlsCase{"ForAnotherHost", "elsewhere", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A service on https whose icon redirects to plain http, where a service listens ready
// to serve it, is not followed there: nothing reaches the plain one, no promotion comes.
TEST_F(CrossPromotionTls, NeverFallsBackToPlainHttp) {
    http.setCertificateAuthorities(certificates().path("authority.pem"));
    test::PromoService plain(folder.path, key);
    ASSERT_EQ(plain.base().rfind("http://127.0.0.1:", 0), 0u);
    const std::string icon = "/icons/" + promotion.icon;
    auto https = service("loopback", {"icon-redirect:" + plain.base() + icon + "?redirected=1"});
    fetchFrom(https->base());
    EXPECT_EQ(https->count(icon), 1);
    EXPECT_EQ(plain.count(icon), 0) << "the icon was fetched over plain http";
    EXPECT_EQ(promotions, 0);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("cross-promotion: icon: ", 0), 0u) << logged[0];
}

} // namespace
