#pragma once

// vorlance-server's command line, shared by the program and by the test build that
// plugs in its own verifier.

#include <filesystem>
#include <functional>
#include <memory>

#include "server/RecordVerifier.h"

namespace vl::server {

using VerifierMaker = std::function<std::unique_ptr<RecordVerifier>(const std::filesystem::path& assetsDir)>;

int serverMain(int argc, char** argv, const VerifierMaker& makeVerifier);

} // namespace vl::server
