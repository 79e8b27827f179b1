#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// True for a key of an account at the install-attribution service: 32 characters,
// upper-case ASCII letters and digits.
[[nodiscard]] bool isAttributionKey(std::string_view key);

// The install-attribution client of one account: each connect reports a start or a
// return of the app. Fire-and-forget.
class AttributionClient {
public:
    virtual ~AttributionClient() = default;
    virtual void connect() = 0;
};

// The install-attribution SDK. The key is the account's secret: no implementation
// writes it anywhere.
class InstallAttribution {
public:
    virtual ~InstallAttribution() = default;
    // The client for this key; null when the SDK refuses the key.
    [[nodiscard]] virtual AttributionClient* client(const std::string& apiKey) = 0;
};

// On the desktop there is no attribution service to report to: the client counts the
// starts and returns it is given, and sends nothing anywhere.
class DesktopAttribution final : public InstallAttribution {
public:
    AttributionClient* client(const std::string& apiKey) override;
    [[nodiscard]] int connects() const { return client_ ? client_->connects : 0; }

private:
    struct Client final : AttributionClient {
        int connects = 0;
        void connect() override { ++connects; }
    };
    std::unique_ptr<Client> client_;
};

// Records every call, for tests: "client KEY", "connect".
class RecordingAttribution final : public InstallAttribution {
public:
    std::vector<std::string> calls;
    AttributionClient* client(const std::string& apiKey) override;

private:
    struct Client final : AttributionClient {
        explicit Client(std::vector<std::string>& calls) : calls(calls) {}
        std::vector<std::string>& calls;
        void connect() override { calls.push_back("connect"); }
    };
    Client client_{calls};
};

} // namespace vl
