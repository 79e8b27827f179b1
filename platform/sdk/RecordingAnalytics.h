#pragma once

#include "platform/sdk/Analytics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vl {

struct RecordedEvent {
    std::string name;
    std::optional<float> value; // none for events sent without a value

    bool operator==(const RecordedEvent&) const = default;
};

// Test double: keeps every event, in the order sent.
class RecordingAnalytics final : public Analytics {
public:
    void designEvent(std::string_view name) override;
    void designEvent(std::string_view name, float value) override;

    const std::vector<RecordedEvent>& events() const { return events_; }
    void clear() { events_.clear(); }
    // How many events had this name.
    std::size_t count(std::string_view name) const;

private:
    std::vector<RecordedEvent> events_;
};

} // namespace vl
