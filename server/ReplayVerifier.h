#pragma once

// The verifier vorlance-server runs: the game's own replay of the record, on the
// assets the server was started with.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/RecordVerifier.h"

namespace vl::server {

[[nodiscard]] std::unique_ptr<RecordVerifier> makeReplayVerifier(const std::filesystem::path& assetsDir);

// Records of another build whose matches are known to play alike (the page's, built from
// the same source) are replayed too; set before the server starts.
void acceptRecordsOfBuild(std::string identity);

// What makes two submissions the same match: the run's seed, arena, inputs and claimed
// records, without what may be changed and the match never reads (the names typed, the
// stored values, the build's name, the owner: a copy under a new owner is the same match). A readable
// record's key is SHA-256 over those; any other bytes' key is their own SHA-256 (the replay refuses them
// anyway).
[[nodiscard]] std::string matchKey(std::string_view recordBytes);

} // namespace vl::server
