/*
 * Appends each event to events_ with its own copy of the name, nullopt marking one sent without a
 * value; count() scans the list for exact name matches, so repeated events add up.
 */
#include "platform/sdk/RecordingAnalytics.h"

#include <algorithm>

namespace vl {

void RecordingAnalytics::designEvent(std::string_view name) {
    events_.push_back({std::string(name), std::nullopt});
}

void RecordingAnalytics::designEvent(std::string_view name, float value) {
    events_.push_back({std::string(name), value});
}

std::size_t RecordingAnalytics::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                  [name](const RecordedEvent& e) { return e.name == name; }));
}

} // namespace vl
