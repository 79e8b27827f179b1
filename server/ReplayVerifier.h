#pragma once

// The verifier vorlance-server runs: the game's own replay of the record, on the
// assets the server was started with.

#include <filesystem>
#include <memory>

#include "server/RecordVerifier.h"

namespace vl::server {

[[nodiscard]] std::unique_ptr<RecordVerifier> makeReplayVerifier(const std::filesystem::path& assetsDir);

} // namespace vl::server
