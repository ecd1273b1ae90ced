#include "platform/timings.h"

namespace orvel {

// The production value of every limit is its default member initializer in timings.h.
const Timings& production_timings() {
    static const Timings timings{};
    return timings;
}

}  // namespace orvel
