#pragma once

// The local cross-promotion service (tools/promo-server) as a test runs it: a real
// process on a free loopback port (127.0.0.1 only), its folder written by the test,
// its key made up by the test, every request it saw read back from its output, and
// stopped with SIGTERM when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/render/Capture.h"
#include "platform/render/Image.h"
#include "tests/support/Spawn.h"

#ifndef VL_PROMO_SERVER
#error "VL_PROMO_SERVER names the local cross-promotion service built by this tree"
#endif

namespace vl::test {

// 32 letters and digits, new for every test: no key lives in the source.
inline std::string makeKey() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string k;
    for (int i = 0; i < 32; ++i)
        k.push_back(alphabet[rd() % 62]);
    return k;
}

// A square icon in two colours, so a decoded copy can be told apart.
inline Image makeIcon(int side, std::uint8_t red) {
    Image img(side, side, 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = x < side / 2 ? red : 20;
            p[1] = 120;
            p[2] = y < side / 2 ? 200 : 40;
            p[3] = 255;
        }
    return img;
}

struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name) {
        static int serial = 0;
        path = std::filesystem::temp_directory_path() /
               (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
};

// What the service promotes, written to its folder (read again on every request).
struct Promotion {
    std::string appName = "Tiny Puzzles";
    std::string appUrl = "https://play.google.com/store/apps/details?id=org.example.puzzle";
    std::string appBundleId = "org.example.puzzle";
    int version = 3;
    std::string icon = "puzzle.png";
    std::string imageUrl; // empty: the service's own address of `icon`

    void writeTo(const TempFolder& folder) const {
        nlohmann::json j = {{"appName", appName},
                            {"appUrl", appUrl},
                            {"appBundleId", appBundleId},
                            {"version", version},
                            {"icon", icon}};
        if (!imageUrl.empty()) j["imageUrl"] = imageUrl;
        folder.write("promotion.json", j.dump());
    }
};

inline std::string pngBytes(const Image& img) {
    const std::vector<std::uint8_t> png = encodePng(img);
    return {png.begin(), png.end()};
}

class PromoService {
public:
    // Starts the service on `folder` with the faults given (see its --help), and any
    // other arguments (--tls CERT KEY).
    PromoService(const std::filesystem::path& folder, const std::string& key,
                 std::vector<std::string> faults = {}, bool echoSession = false,
                 const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{VL_PROMO_SERVER, "--folder", folder.string(), "--port", "0"};
        for (const std::string& f : faults) {
            args.push_back("--fault");
            args.push_back(f);
        }
        if (echoSession) args.push_back("--echo-session");
        args.insert(args.end(), more.begin(), more.end());
        std::vector<std::string> env{"VORLANCE_CROSS_PROMOTION_KEY=" + key};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("VORLANCE_CROSS_PROMOTION_KEY=", 0) != 0) env.emplace_back(*e);
        const Spawned child = spawnWithOutput(std::move(args), &env);
        if (child.pid < 0) return;
        pid_ = child.pid;
        out_ = child.out;
        // Its first line says where it listens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               out_ >= 0)
            pump(100);
        const std::string marker = "listening on ";
        const auto at = text_.find(marker);
        const auto end = text_.find('\n');
        if (at != std::string::npos && end != std::string::npos) {
            base_ = text_.substr(at + marker.size(), end - at - marker.size());
            consumed_ = end + 1;
        }
    }
    ~PromoService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (out_ >= 0) ::close(out_);
    }
    PromoService(const PromoService&) = delete;
    PromoService& operator=(const PromoService&) = delete;

    // "http://127.0.0.1:PORT" ("https://" with --tls), or empty when it did not start.
    [[nodiscard]] const std::string& base() const { return base_; }

    // Every request line so far (JSON objects with "path", and "record" or "refused").
    std::vector<nlohmann::json> requests() {
        pump(0);
        std::vector<nlohmann::json> all;
        std::size_t start = consumed_;
        for (std::size_t nl; (nl = text_.find('\n', start)) != std::string::npos; start = nl + 1) {
            auto j = nlohmann::json::parse(text_.substr(start, nl - start), nullptr, false);
            if (j.is_object()) all.push_back(std::move(j));
        }
        return all;
    }
    int count(const std::string& path) {
        int n = 0;
        for (const auto& r : requests())
            n += r.value("path", "") == path;
        return n;
    }
    // Waits (a bounded while) for the service to have seen `n` requests on `path`.
    bool awaitCount(const std::string& path, int n,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (count(path) < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump(20);
        }
        return true;
    }

private:
    void pump(int timeoutMs) {
        if (out_ < 0) return;
        pollfd fd{out_, POLLIN, 0};
        while (::poll(&fd, 1, timeoutMs) > 0) {
            char buf[4096];
            const ssize_t got = ::read(out_, buf, sizeof buf);
            if (got <= 0) {
                ::close(out_);
                out_ = -1;
                return;
            }
            text_.append(buf, static_cast<std::size_t>(got));
            timeoutMs = 0;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
    std::size_t consumed_ = 0;
    std::string base_;
};

} // namespace vl::test
