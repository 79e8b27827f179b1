// The table of the game's pieces. A new kind of pickup is one more row: its pool and
// tag, the builder of its template and what a knight's contact with it does.

#include "app/PieceKinds.h"

#include "app/SceneParts.h"
#include "fighters/BoostPiece.h"

namespace vl {

namespace {

constexpr PieceKind PIECE_KINDS[] = {
    {.poolName = BOOST_PIECE,
     .tag = BOOST_PIECE,
     .inertTag = NATUREL_PIECE,
     .build = buildBoostPiece,
     .collect = BoostPiece::collect,
     .fenced = true,
     .listed = true,
     .copiesPerBot = BOOST_PIECES_PER_BOT},
};

} // namespace

std::span<const PieceKind> gamePieceKinds() { return PIECE_KINDS; }

} // namespace vl
