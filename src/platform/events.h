#pragma once
// Events to the page. The shell's emitter posts to the main loop in emission order; tests record.
#include <string>

#include "platform/json.h"

namespace orvel {

class Emitter {
public:
    virtual ~Emitter() = default;
    // Safe from any thread; never blocks on the page.
    virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace orvel
