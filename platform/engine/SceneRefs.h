#pragma once

#include <initializer_list>
#include <string_view>

namespace vl {

// A reference a component needs the scene to supply: the field's name and its value.
struct SceneRef {
    const char* field;
    const void* value;
};

// Checks a component's scene references once, when it wakes: one log line for each
// missing one ("Knight: the scene supplies no 'spear'"), and whether all were given.
// A component with a missing reference switches itself off; the rest of its code
// relies on them.
[[nodiscard]] bool checkSceneRefs(std::string_view component, std::initializer_list<SceneRef> refs);

} // namespace vl
