/*
 * Walks a component's list of required references and logs a line for each null one, not stopping
 * at the first, so one run shows every gap.
 */
#include "platform/engine/SceneRefs.h"

#include <string>

#include "platform/engine/Log.h"

namespace vl {

bool checkSceneRefs(std::string_view component, std::initializer_list<SceneRef> refs) {
    bool complete = true;
    for (const SceneRef& ref : refs) {
        if (ref.value) continue;
        complete = false;
        std::string line(component);
        line += ": the scene supplies no '";
        line += ref.field;
        line += "'; the component is switched off";
        Log::error(line);
    }
    return complete;
}

} // namespace vl
