#pragma once
// The system opener: a folder, file or web address in the user's default application (GIO, never a
// shell). An interface so tests can hand in a recording fake.
#include <memory>
#include <string>

#include "platform/result.h"

namespace orvel {

class Opener {
public:
    virtual ~Opener() = default;
    // A path (folder or file) or a URI; the error is the system's text.
    virtual Result<void> open(const std::string& path_or_uri) = 0;
};

std::shared_ptr<Opener> system_opener();

}  // namespace orvel
