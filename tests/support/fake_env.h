#pragma once
// An environment of the given variables only, for the functions that take an EnvLookup.
#include <map>
#include <optional>
#include <string>

#include "platform/app_folders.h"

namespace orvel::testing {

inline app_folders::EnvLookup fake_env(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace orvel::testing
