// vorlance-server as the tests run it: the real program with a verifier that reads a
// text record instead of replaying a match, so a test can say what a replay would find.
// A record is "VLFAKE key=value ...": score, survival, kills, day (the claimed records),
// replayed-score (what the replay makes of it; the claimed score unless given),
// build ("this" unless given), sleep-ms (how long the replay takes), crash=1 (the replay
// brings the whole server down), and any nonce.

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "server/ServerMain.h"

namespace {

class FakeVerifier : public vl::server::RecordVerifier {
public:
    vl::server::Verdict verify(std::string_view bytes, std::string_view) override {
        vl::server::Verdict v;
        std::istringstream in{std::string(bytes)};
        std::string word;
        if (!(in >> word) || word != "VLFAKE") {
            v.reason = "damaged record";
            return v;
        }
        std::map<std::string, std::string> fields;
        while (in >> word) {
            const std::size_t eq = word.find('=');
            if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        auto field = [&](const char* key, const char* fallback) {
            auto it = fields.find(key);
            return it == fields.end() ? std::string(fallback) : it->second;
        };
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(field("sleep-ms", "0").c_str())));
        if (field("crash", "0") == "1") std::_Exit(70);
        v.score = std::atoll(field("score", "0").c_str());
        v.survivalSeconds = std::atof(field("survival", "0").c_str());
        v.kills = std::atoll(field("kills", "0").c_str());
        v.dailyDay = field("day", "");
        if (field("build", "this") != "this") {
            v.reason = "unknown build";
        } else if (std::atoll(field("replayed-score", field("score", "0").c_str()).c_str()) != v.score) {
            v.reason = "did not reproduce: score";
        } else {
            v.ok = true;
        }
        return v;
    }
};

} // namespace

int main(int argc, char** argv) {
    return vl::server::serverMain(argc, argv, [](const std::filesystem::path&) {
        return std::unique_ptr<vl::server::RecordVerifier>(new FakeVerifier);
    });
}
