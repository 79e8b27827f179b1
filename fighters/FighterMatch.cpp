/*
 * Holds the shared match pointer, null until something publishes a match.
 */
#include "fighters/FighterMatch.h"

namespace vl {

FighterMatch* FighterMatch::current = nullptr;

} // namespace vl
