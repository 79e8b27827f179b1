#pragma once

#include <span>

#include "base/PieceKind.h"

namespace vl {

// The game's kinds of pieces, in the order their pools are made.
[[nodiscard]] std::span<const PieceKind> gamePieceKinds();

} // namespace vl
