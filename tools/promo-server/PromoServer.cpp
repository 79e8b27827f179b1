// vorlance-promo-server: a local cross-promotion service for playing and testing.
// It speaks the game's protocol with the same cipher: POST /api/ads answers with the
// promotion described in a folder, GET /icons/NAME serves its icon, POST /api/action
// records a click. It listens on 127.0.0.1 only, and can be told to misbehave.
// A web page is answered only from the origins it is told to allow (CORS).
//
//   vorlance-promo-server --sample DIR                 write a sample promotion folder
//   vorlance-promo-server --folder DIR [--port N] [--fault NAME]... [--echo-session]
//                         [--tls CERT KEY] [--allow-origin ORIGIN]...
//
// The key text comes from VORLANCE_CROSS_PROMOTION_KEY, as the game's does. The
// first line on standard output is "listening on http://127.0.0.1:PORT" (--port 0
// takes any free port; https with --tls); then one JSON line per request, with the
// decrypted record.

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/render/Capture.h"
#include "services/CrossPromotionRecords.h"
#include "services/Security.h"

namespace fs = std::filesystem;
using nlohmann::json;
using vl::Security;

namespace {

// The fault names listed here are matched by hand in parseFault(), so a new fault needs an entry
// in both places.
const char* USAGE =
    "usage: vorlance-promo-server --folder DIR [--port N] [--fault NAME]... [--echo-session] [--tls CERT "
    "KEY]\n"
    "                             [--allow-origin ORIGIN]...\n"
    "       vorlance-promo-server --sample DIR\n"
    "  --folder DIR     serve the promotion in DIR/promotion.json and its icon from DIR\n"
    "  --port N         listen on 127.0.0.1:N (default 8765; 0: any free port)\n"
    "  --echo-session   add \" #<sessionId>\" to the app's name in each answer\n"
    "  --tls CERT KEY   speak https with this certificate chain and key (PEM files)\n"
    "  --allow-origin ORIGIN  let a web page from ORIGIN (scheme://host:port) call the service\n"
    "                   (repeatable; without it no page may)\n"
    "  --sample DIR     write a sample folder (promotion.json, icon.png) and exit\n"
    "  --fault NAME     misbehave (repeatable); on the promotion (POST /api/ads):\n"
    "      stall          never answer        late:S        answer after S seconds\n"
    "      garbage        a body not JSON     empty         200 with no body\n"
    "      wrong-key      encrypt with another key          not-base64    data not Base64\n"
    "      bad-types      members of the wrong types        huge          4 MiB in chunks, no length\n"
    "      close          promise 4096 bytes, send 10, hang up\n"
    "      drip           send the answer one byte a second status:N    answer with status N\n"
    "      redirect:URL   answer 302 to URL (/loop redirects to itself for ever)\n"
    "    on the icon: icon-stall, icon-broken (cut after its header), icon-huge (4 MiB, length announced), "
    "icon-giant (a PNG\n"
    "      claiming 30000 x 30000 pixels), icon-close, icon-status:N, icon-redirect:URL\n"
    "      (an icon address with ?redirected=1 is served);\n"
    "    on the click report: action-stall\n"
    "The key text is VORLANCE_CROSS_PROMOTION_KEY (32 letters and digits), as the game's.\n";

// Set once by the signal thread in main and never cleared. Request handlers read it from other
// threads through pause() and endless(), hence the atomic.
std::atomic<bool> stopping{false};
// Guards standard output: requests are handled on several threads, and each line has to come out
// whole.
std::mutex outMutex;

void say(const json& line) {
    std::lock_guard<std::mutex> lock(outMutex);
    // Indent -1 keeps the record on one line. Request text may hold invalid UTF-8, which dump()
    // would throw on by default; the replace handler substitutes those bytes. The flush lets a
    // program reading through a pipe see the line at once.
    std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

// Sleeps up to `seconds`, waking early when the server stops. False once it stops.
bool pause(double seconds) {
    // The sum is kept in floating point, so the 1e9 seconds (about 31 years) that the stalling
    // faults pass do not overflow the clock's integer count.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (stopping) return false;
        // Short naps bound how long a waiting handler can hold up the shutdown, to about 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !stopping;
}

// Holds one fault for the promotion, one for the icon and a flag for the click report. Faults of
// different groups combine; within a group the last one given wins, so "stall" followed by
// "garbage" leaves "garbage".
struct Faults {
    std::string ads; // "" or the name, "late", "status", "redirect"
    double lateSeconds = 0;
    int adsStatus = 200;
    std::string adsRedirect;
    std::string icon;
    int iconStatus = 200;
    std::string iconRedirect;
    bool actionStall = false;
};

// Adds one --fault value to `out` and returns false for an unknown name. The returns use the comma
// operator: the assignments run first, then true is returned.
bool parseFault(const std::string& f, Faults& out) {
    // Gives the text after the prefix, and nothing when that text is empty: "late:2.5" yields
    // "2.5", while a bare "late:" ends up as an unknown fault.
    auto arg = [&](const char* prefix) -> std::optional<std::string> {
        const std::string p = prefix;
        if (f.rfind(p, 0) == 0 && f.size() > p.size()) return f.substr(p.size());
        return std::nullopt;
    };
    static const char* simple[] = {"stall",     "garbage", "empty", "wrong-key", "not-base64",
                                   "bad-types", "huge",    "close", "drip"};
    for (const char* s : simple)
        if (f == s) return out.ads = s, true;
    if (auto v = arg("late:")) return out.ads = "late", out.lateSeconds = std::atof(v->c_str()), true;
    if (auto v = arg("status:")) return out.ads = "status", out.adsStatus = std::atoi(v->c_str()), true;
    if (auto v = arg("redirect:")) return out.ads = "redirect", out.adsRedirect = *v, true;
    static const char* iconSimple[] = {"icon-stall", "icon-broken", "icon-huge", "icon-giant", "icon-close"};
    // The pointer skips the five characters of "icon-", so "icon-huge" is kept as "huge", the form
    // icon() compares with.
    for (const char* s : iconSimple)
        if (f == s) return out.icon = s + 5, true;
    if (auto v = arg("icon-status:"))
        return out.icon = "status", out.iconStatus = std::atoi(v->c_str()), true;
    if (auto v = arg("icon-redirect:")) return out.icon = "redirect", out.iconRedirect = *v, true;
    if (f == "action-stall") return out.actionStall = true, true;
    return false;
}

// Makes a key of the same form as the real one, 32 letters and digits, so the wrong-key fault
// encrypts normally and the trouble shows only when the client decrypts. The modulus 62 leaves out
// the alphabet's terminating zero.
std::string randomKey() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string k;
    for (int i = 0; i < 32; ++i)
        k.push_back(alphabet[rd() % 62]);
    return k;
}

// Reads in binary so icon bytes arrive unchanged. `out` is left as it was when the file cannot be
// opened; an empty file counts as read and gives an empty string.
bool readFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The sample's icon, drawn here: a rounded tile in the game's blue-grey with a
// yellow disc and a white bar across it.
vl::Image sampleIcon(int side) {
    vl::Image img(side, side, 4);
    const float c = side * 0.5f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = img.at(x, y);
            const float t = float(y) / side;
            // The background brightens from top to bottom: red, for example, goes from 0.16 in the
            // first row towards 0.26 in the last.
            float r = 0.16f + 0.10f * t, g = 0.22f + 0.12f * t, b = 0.32f + 0.14f * t;
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            // Distances scale with the side: at 256 pixels the disc's radius is 76.8.
            if (std::hypot(dx, dy) < side * 0.30f) r = 0.96f, g = 0.78f, b = 0.18f;
            // dx + dy is zero along the diagonal from lower left to upper right, so the first test
            // sets the bar's thickness and the second its length. It comes after the disc so that
            // the bar covers it.
            if (std::fabs(dx + dy) < side * 0.05f && std::fabs(dx - dy) < side * 0.7f) r = g = b = 0.97f;
            p[0] = std::uint8_t(r * 255), p[1] = std::uint8_t(g * 255), p[2] = std::uint8_t(b * 255),
            p[3] = 255;
        }
    return img;
}

[[nodiscard]] bool writeSample(const fs::path& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::vector<std::uint8_t> png = vl::encodePng(sampleIcon(256));
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the check below. The same holds for promotion.json.
    std::ofstream(dir / "icon.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
    // These are the members ads() reads. With no imageUrl given, the icon's address is built from
    // "icon" and the server's own address.
    const json promo = {{"appName", "Sample Puzzle"},
                        {"appUrl", "https://play.google.com/store/apps/details?id=org.example.puzzle"},
                        {"appBundleId", "org.example.puzzle"},
                        {"version", 1},
                        {"icon", "icon.png"}};
    std::ofstream(dir / "promotion.json") << promo.dump(2) << "\n";
    if (!fs::exists(dir / "promotion.json") || png.empty()) {
        error = "sample not written in '" + dir.string() + "'";
        return false;
    }
    return true;
}

// Routes go through guarded() to ads(), action() and icon(), which log the request first and then
// apply the configured fault. run() blocks its caller, so stop() has to come from another thread.
class PromoServer {
public:
    // A non-empty certificate path selects the https server; otherwise `certKey` is not used.
    PromoServer(fs::path folder, std::string key, Faults faults, bool echoSession, const std::string& cert,
                const std::string& certKey, std::vector<std::string> origins)
        : folder_(std::move(folder)), key_(std::move(key)), faults_(std::move(faults)), echo_(echoSession),
          origins_(std::move(origins)), tls_(!cert.empty()),
          server_(tls_ ? std::make_unique<httplib::SSLServer>(cert.c_str(), certKey.c_str())
                       : std::make_unique<httplib::Server>()) {}

    // Serves until stop(); false with `error` when it cannot start.
    [[nodiscard]] bool run(int port, std::string& error) {
        // The TLS server reports itself invalid when it could not load the certificate or key, so
        // this is checked before a port is taken.
        if (!server_->is_valid()) {
            error = "the certificate and key given are not usable";
            return false;
        }
        // An idle kept-alive connection occupies a worker thread, so it is given up after two
        // seconds.
        server_->set_keep_alive_timeout(2);
        // Runs before routes are matched, so the cross-origin headers also reach answers such as
        // 404, and OPTIONS requests, which have no route, are answered here.
        server_->set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
            return crossOrigin(q, r) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
        });
        server_->Post("/api/ads", guarded(&PromoServer::ads));
        server_->Post("/api/action", guarded(&PromoServer::action));
        // The group captures a single path segment, which icon() reads as the file name;
        // /icons/a/b matches no route.
        server_->Get(R"(/icons/([^/]+))", guarded(&PromoServer::icon));
        // Somewhere to redirect to for ever.
        server_->Get("/loop", [](const httplib::Request&, httplib::Response& r) { redirect(r, "/loop"); });
        // Both ways give the port actually bound, or a value not above zero on failure. For --port
        // 0 only the return value tells which port was taken.
        const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : bindTo(port);
        if (bound <= 0) {
            error = "not listening on 127.0.0.1:" + std::to_string(port);
            return false;
        }
        // Set before listening starts, so handlers on other threads can read it without a lock.
        base_ = (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(bound);
        {
            std::lock_guard<std::mutex> lock(outMutex);
            std::cout << "listening on " << base_ << std::endl;
        }
        // Blocks until stop() is called; run() then reports success.
        server_->listen_after_bind();
        return true;
    }
    void stop() { server_->stop(); }

private:
    using Handler = void (PromoServer::*)(const httplib::Request&, httplib::Response&);
    // A folder file of the wrong shape answers 500 instead of ending the server.
    httplib::Server::Handler guarded(Handler h) {
        // The lambda keeps `this`, so the server object must stay in place while requests are
        // served. A typical exception is a member of promotion.json with the wrong type, such as
        // "version": "1", on which value() throws.
        return [this, h](const httplib::Request& q, httplib::Response& r) {
            try {
                (this->*h)(q, r);
            } catch (const std::exception& e) {
                say({{"path", q.path}, {"error", e.what()}});
                r.status = 500;
            }
        };
    }
    int bindTo(int port) { return server_->bind_to_port("127.0.0.1", port) ? port : -1; }

    // A page's requests: only an allowed origin is named in the answer, so the browser
    // lets only that page read it; its preflight is answered here (true: done).
    // No credentials are ever allowed: the service needs no cookies.
    bool crossOrigin(const httplib::Request& q, httplib::Response& r) {
        const std::string origin = q.get_header_value("Origin");
        // The match is on the exact text, port included. A client that sends no Origin header, as
        // programs other than browsers usually do, gets no cross-origin header and is served as
        // usual.
        const bool allowed =
            !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
        // The answer depends on the Origin header, so a cache must not hand one origin's answer to
        // another. It is set for refused origins too.
        if (!origins_.empty()) r.set_header("Vary", "Origin");
        if (allowed) r.set_header("Access-Control-Allow-Origin", origin);
        // Anything but a preflight goes on to its route; for an origin not on the list, the
        // missing header is what makes the browser withhold the answer from the page.
        if (q.method != "OPTIONS") return false;
        if (!allowed) {
            say({{"path", q.path}, {"refused", "origin not allowed: " + origin}});
            r.status = 403;
            return true;
        }
        r.set_header("Access-Control-Allow-Methods", "GET, POST");
        // A JSON body is not among the types a page may post without asking, so the preflight has
        // to permit this header or the browser will not send the POST.
        r.set_header("Access-Control-Allow-Headers", "Content-Type");
        // The browser may reuse this permission for ten minutes.
        r.set_header("Access-Control-Max-Age", "600");
        r.status = 204;
        return true;
    }

    // The request's record, or why it is refused (then answered 400).
    std::optional<std::string> open(const httplib::Request& q, const char* path) {
        // Exactly one line is logged per call, holding either the record or the reason for
        // refusal.
        json line = {{"path", path}};
        std::string why;
        // Compared as a whole, so "application/json; charset=utf-8" is refused as well. The body
        // is then not opened, and this reason is the one logged.
        if (q.get_header_value("Content-Type") != "application/json")
            why = "Content-Type is not application/json";
        std::optional<std::string> plain;
        if (why.empty()) plain = vl::promo::openBody(q.body, key_, why);
        if (!plain) {
            line["refused"] = why;
            say(line);
            return std::nullopt;
        }
        // Parsed without exceptions and only for the log; the caller gets the decrypted text
        // itself, even when it is not JSON.
        line["record"] = json::parse(*plain, nullptr, false);
        say(line);
        return plain;
    }

    // Read anew for each request, so an edit to promotion.json shows in the next answer. A missing
    // file, broken JSON and a top level that is not an object all give nullopt, which ads()
    // answers with 500.
    std::optional<json> promotion() {
        std::string text;
        if (!readFile(folder_ / "promotion.json", text)) return std::nullopt;
        json j = json::parse(text, nullptr, false);
        if (!j.is_object()) return std::nullopt;
        return j;
    }

    void ads(const httplib::Request& q, httplib::Response& r) {
        auto plain = open(q, "/api/ads");
        if (!plain) {
            r.status = 400;
            return;
        }
        std::string why;
        // Used only for the session id: a request that decrypts but cannot be read still gets the
        // promotion, just without the echo.
        const auto request = vl::promo::readGetData(*plain, why);
        const auto p = promotion();
        if (!p) {
            r.status = 500;
            return;
        }
        vl::CrossPromotionServiceResult res;
        res.imageUrl = p->value("imageUrl", base_ + "/icons/" + p->value("icon", std::string("icon.png")));
        res.appName = p->value("appName", std::string());
        if (echo_ && request) res.appName += " #" + std::to_string(request->sessionId);
        res.appUrl = p->value("appUrl", std::string());
        res.appBundleId = p->value("appBundleId", std::string());
        res.version = p->value("version", 0);
        std::string record = vl::promo::toJson(res);
        // One name at most is set, so a single branch below applies. The first ones change the
        // body, stall and late hold it back, and the later ones replace the way it is sent.
        const std::string& f = faults_.ads;
        // Encrypted with the right key, so the client gets through decryption and meets the wrong
        // types only when it reads the record.
        if (f == "bad-types")
            record = json{{"imageUrl", 7}, {"appName", {1, 2}}, {"appUrl", nullptr}, {"version", "3"}}.dump();
        std::string body = vl::promo::requestBody(record, f == "wrong-key" ? randomKey() : key_);
        if (f == "not-base64") body = R"({"data":"@@@ not base64 @@@"})";
        if (f == "garbage") body = "this is not JSON {";
        if (f == "empty") body.clear();
        // pause() returns false only once the server stops, so the handler stays here until
        // shutdown.
        if (f == "stall" && !pause(1e9)) return;
        if (f == "late" && !pause(faults_.lateSeconds)) return;
        // No return here: the ordinary body still goes out, under the chosen status.
        if (f == "status") r.status = faults_.adsStatus;
        if (f == "redirect") return redirect(r, faults_.adsRedirect);
        if (f == "close") return hangUp(r);
        if (f == "drip") return drip(r, body);
        if (f == "huge") return endless(r);
        r.set_content(body, "application/json");
    }

    void action(const httplib::Request& q, httplib::Response& r) {
        if (!open(q, "/api/action")) {
            r.status = 400;
            return;
        }
        // The report has already been logged by open(), so a stalled click still shows in the
        // output.
        if (faults_.actionStall && !pause(1e9)) return;
        r.set_content("{}", "application/json");
    }

    void icon(const httplib::Request& q, httplib::Response& r) {
        const std::string name = q.matches[1];
        // Logged before any fault, so requests that stall or are cut off can be counted too.
        say({{"path", "/icons/" + name}});
        const std::string& f = faults_.icon;
        if (f == "stall" && !pause(1e9)) return;
        if (f == "status") {
            r.status = faults_.iconStatus;
            return;
        }
        // Once: the address redirected to is served as it is.
        if (f == "redirect" && !q.has_param("redirected")) return redirect(r, faults_.iconRedirect);
        if (f == "close") return hangUp(r);
        std::string bytes;
        // Two dots in a row could lead the joined path out of the folder, so such a name gets the
        // same 404 as a missing file; so does a harmless "a..b.png". The file must exist even for
        // the faults below that replace its bytes.
        if (name.find("..") != std::string::npos || !readFile(folder_ / name, bytes)) {
            r.status = 404;
            return;
        }
        // The minimum keeps resize() from padding an icon shorter than 60 bytes with zeros.
        if (f == "broken") bytes.resize(std::min<std::size_t>(bytes.size(), 60)); // a whole header, cut data
        if (f == "huge") bytes.assign(4 << 20, '\0');
        // Only 33 bytes are sent, but a client that believed the size would need 3.6 GB at four
        // bytes a pixel, so it has to check the dimensions before allocating.
        if (f == "giant") {
            // A whole IHDR (crc left wrong) claiming 30000 x 30000 pixels, then nothing.
            static const unsigned char head[] = {0x89, 'P',  'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0,
                                                 13,   'I',  'H', 'D', 'R',  0,    0,    0x75, 0x30, 0, 0,
                                                 0x75, 0x30, 8,   6,   0,    0,    0,    0,    0,    0, 0};
            bytes.assign(reinterpret_cast<const char*>(head), sizeof head);
        }
        // The type follows the name's ending alone, in lower case; every other name is sent as
        // PNG.
        r.set_content(bytes, name.ends_with(".jpg") || name.ends_with(".jpeg") ? "image/jpeg" : "image/png");
    }

    static void redirect(httplib::Response& r, const std::string& to) {
        r.status = 302;
        r.set_header("Location", to);
    }
    static void hangUp(httplib::Response& r) {
        // The length announced is 4096, so after ten bytes the client still expects 4086.
        // Returning false makes the library give up the response instead of finishing it.
        r.set_content_provider(4096, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("{\"data\":\"AA", 10);
            return false; // the connection is dropped here
        });
    }
    // Chunks with no length announced, 4 MiB in all: only counting stops it early.
    static void endless(httplib::Response& r) {
        r.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            // `offset` counts the bytes already sent: 64 chunks of 64 KiB reach 4 MiB, and done()
            // then ends the body properly. A stopping server ends it early the same way.
            if (stopping || offset >= (4u << 20)) {
                sink.done();
                return true;
            }
            return sink.write(chunk.data(), chunk.size());
        });
    }
    static void drip(httplib::Response& r, std::string body) {
        // Taken before the call, because the body is moved into the lambda in the same argument
        // list.
        const std::size_t size = body.size();
        // The provider runs after the handler has returned, so the lambda owns the body; a
        // reference to the local in ads() would dangle.
        r.set_content_provider(size, "application/json",
                               [body = std::move(body)](size_t offset, size_t, httplib::DataSink& sink) {
                                   // One second per byte, so a body of 200 bytes takes 200
                                   // seconds. When the server stops, false cuts the answer short.
                                   if (!pause(1.0)) return false;
                                   sink.write(body.data() + offset, 1);
                                   return true;
                               });
    }

    fs::path folder_;
    std::string key_;
    Faults faults_;
    bool echo_;
    std::vector<std::string> origins_;
    std::string base_;
    // Declared before server_, because members are initialised in this order and server_'s
    // initialiser reads it.
    bool tls_;
    std::unique_ptr<httplib::Server> server_;
};

} // namespace

// Exit codes: 0 after serving, writing a sample or --help; 1 when the sample or the listening
// fails; 2 for wrong arguments or an unusable key.
int main(int argc, char** argv) {
    std::string folder, sample, cert, certKey;
    std::vector<std::string> origins;
    int port = 8765;
    Faults faults;
    bool echo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on, so the loop does not read the value as an option; null when the arguments
        // have run out.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--folder" || a == "--sample" || a == "--port" || a == "--fault" || a == "--allow-origin") {
            const char* v = next();
            if (!v) {
                std::fprintf(stderr, "vorlance-promo-server: %s needs a value\n%s", a.c_str(), USAGE);
                return 2;
            }
            if (a == "--folder") folder = v;
            if (a == "--sample") sample = v;
            if (a == "--port") {
                char* end = nullptr;
                const long p = std::strtol(v, &end, 10);
                // A character left over after the number, as in "80x", is refused along with
                // values out of range.
                if (*end || p < 0 || p > 65535) {
                    std::fprintf(stderr, "vorlance-promo-server: --port wants 0 to 65535\n");
                    return 2;
                }
                port = static_cast<int>(p);
            }
            if (a == "--allow-origin") {
                // scheme://host[:port], as a browser sends it: nothing after the host.
                const std::string o = v;
                const auto scheme = o.find("://");
                if (!(o.starts_with("http://") || o.starts_with("https://")) ||
                    o.find('/', scheme + 3) != std::string::npos || o.size() == scheme + 3) {
                    std::fprintf(stderr,
                                 "vorlance-promo-server: --allow-origin wants scheme://host[:port]\n");
                    return 2;
                }
                origins.push_back(o);
            }
            if (a == "--fault" && !parseFault(v, faults)) {
                std::fprintf(stderr, "vorlance-promo-server: unknown fault '%s'\n%s", v, USAGE);
                return 2;
            }
        } else if (a == "--echo-session") {
            echo = true;
        } else if (a == "--tls") {
            const char* c = next();
            // The second value is taken only if the first was there, so a null `k` covers either
            // one missing.
            const char* k = c ? next() : nullptr;
            if (!k) {
                std::fprintf(stderr, "vorlance-promo-server: --tls needs a certificate and a key\n%s", USAGE);
                return 2;
            }
            cert = c;
            certKey = k;
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return a == "--help" ? 0 : 2;
        }
    }
    // Handled before the folder and key checks, so writing a sample needs neither.
    if (!sample.empty()) {
        if (std::string error; !writeSample(sample, error)) {
            std::fprintf(stderr, "vorlance-promo-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("sample written to %s\n", sample.c_str());
        return 0;
    }
    if (folder.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    const char* key = std::getenv("VORLANCE_CROSS_PROMOTION_KEY");
    if (!key || !Security::isUsableKey(key)) {
        std::fprintf(stderr,
                     "vorlance-promo-server: set VORLANCE_CROSS_PROMOTION_KEY to 32 letters and digits\n");
        return 2;
    }

    // SIGTERM and SIGINT are taken by one thread, which stops the server; the
    // handlers that stall notice and return.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked before any other thread starts, because new threads inherit the mask; otherwise a
    // signal could reach a worker and end the process instead of waiting for sigwait().
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    PromoServer server(folder, key, faults, echo, cert, certKey, std::move(origins));
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&set, &sig);
        // Set before stop(), so handlers waiting in pause() return and let the server finish with
        // its workers.
        stopping = true;
        server.stop();
    });
    std::string error;
    const bool served = server.run(port, error);
    if (!served) {
        std::fprintf(stderr, "vorlance-promo-server: %s\n", error.c_str());
        // The signal is blocked, so it does not end the process but stays pending until sigwait()
        // takes it.
        kill(getpid(), SIGTERM); // not listening: wake the waiter so it can be joined
    }
    waiter.join();
    return served ? 0 : 1;
}
