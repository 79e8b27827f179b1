// The game's kinds of pieces as the scene file sees them: their pools' names and sizes.
// The builders and effects stay out, so a fuzz target links no scene code.

#include "app/PieceKinds.h"

namespace vl {

std::span<const PieceKind> gamePieceKinds() {
    static constexpr PieceKind KINDS[] = {
        {.poolName = BOOST_PIECE,
         .tag = BOOST_PIECE,
         .inertTag = NATUREL_PIECE,
         .copiesPerBot = BOOST_PIECES_PER_BOT},
    };
    return KINDS;
}

} // namespace vl
