/*
 * Reads the system clock as fractional seconds since its epoch.
 */
#include "platform/sdk/LocalClock.h"

#include <chrono>

namespace vl {

double SystemClock::nowSeconds() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace vl
