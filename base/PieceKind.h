#pragma once

#include <string_view>

namespace vl {

class Component;
class GameObject;
struct PieceKind;

// The names the game's rules fix for its pieces, spelt as they are stored and compared:
// the pool and tag of the pieces knights collect, and a tag handed back like theirs but
// never collected.
inline constexpr std::string_view BOOST_PIECE = "BoostPiece";
inline constexpr std::string_view NATUREL_PIECE = "NaturelPiece";
// Boost pieces pooled for every bot when the scene file gives no size: 30 at the start
// for 40 bots and the fans of the deaths to come, with room to spare.
inline constexpr int BOOST_PIECES_PER_BOT = 15;

// The scene file's values for pieces ("piece.*"), which every kind's template is made with.
struct PieceShape {
    float size = 0.5f;   // the art
    float hitBox = 0.6f; // square
    float damping = 3;   // of the body a death's fan pushes
};

// A knight's touch of a piece still in play, as the knight's contact handler reports it.
struct PieceContact {
    Component& handler; // the handler on the knight's root: what the effect starts runs on it
    GameObject& piece;
    const PieceKind& kind;
};

// One kind of collectable piece, a row of the game's table (app/PieceKinds.cpp): the
// pools, the contact handler and the scene file know a kind only by its row. Rows are
// static; the pools and the scene's settings point at them.
struct PieceKind {
    std::string_view poolName{}; // also its template's name and its size's key, "pools.<poolName>"
    std::string_view tag{};      // its copies', looked for by the contact handler
    // A tag a copy may carry instead: handed back to this pool alike, but no contact acts on it.
    std::string_view inertTag{};
    // Gives the template (named, tagged, on the pieces' layer, inactive) its parts.
    void (*build)(GameObject& piece, const PieceShape& shape) = nullptr;
    // What a knight's contact with a copy does.
    void (*collect)(const PieceContact& contact) = nullptr;
    bool fenced = false; // kept by the piece fence where the player can reach it
    // Spawned copies go on the pool manager's active list, which the bots search, in a
    // fighter's colour.
    bool listed = false;
    int copiesPerBot = 0; // the pool's size when the scene file gives none
};

} // namespace vl
