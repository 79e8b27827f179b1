// Any bytes as a match record: the reader either refuses them with one one-line message
// or gives a record whose decoded sections agree with its header, and never crashes;
// what it accepts encodes back to the very same bytes. Each input is read as it is and
// sealed with its right checksum, as a hostile file would be, so the sections are reached.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/MatchRecord.h"

namespace {
void require(bool holds) {
    if (!holds) __builtin_trap();
}

void readOne(const std::string& bytes) {
    vl::MatchRecord r;
    std::string error;
    if (!vl::readMatchRecord(bytes, r, error)) {
        require(!error.empty() && error.find('\n') == std::string::npos);
        return;
    }
    require(error.empty());
    std::uint64_t steps = 0, controls = 0;
    for (const auto& run : r.stepRuns)
        steps += run.count;
    for (const auto& run : r.controlRuns)
        controls += run.count;
    require(steps == r.steps && controls <= r.steps);
    require(r.checks.size() == r.steps / vl::MatchRecord::WORLD_CHECK_STEPS);
    for (const auto& a : r.actions)
        require(a.step < r.steps);
    require(vl::encodeMatchRecord(r) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    readOne(bytes);
    if (bytes.size() < 8) return 0;
    const std::uint64_t sum = vl::record::fnv1a(std::string_view(bytes).substr(0, bytes.size() - 8));
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>((sum >> (8 * i)) & 0xffu);
    readOne(bytes);
    return 0;
}
