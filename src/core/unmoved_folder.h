#pragma once
// An earlier build's folder that start-up could not move into place.
#include <filesystem>
#include <string>

namespace orvel {

// Where it is, where it belongs, and the system's words why. Start-up tries again at every start
// until it is gone or empty; the page tells the player once (get_unmoved_folder).
struct UnmovedFolder {
    std::filesystem::path from;
    std::filesystem::path to;
    std::string cause;
};

}  // namespace orvel
