// The table of the game's pieces. A new kind of pickup is one more row: its pool and
// tag, the builder of its template and what a knight's contact with it does.

#include "app/PieceKinds.h"

#include "app/SceneParts.h"
#include "fighters/BoostPiece.h"

namespace vl {

namespace {

constexpr PieceKind kPieceKinds[] = {
    {.poolName = kBoostPiece,
     .tag = kBoostPiece,
     .inertTag = kNaturelPiece,
     .build = buildBoostPiece,
     .collect = BoostPiece::collect,
     .fenced = true,
     .listed = true,
     .copiesPerBot = kBoostPiecesPerBot},
};

} // namespace

std::span<const PieceKind> gamePieceKinds() { return kPieceKinds; }

} // namespace vl
