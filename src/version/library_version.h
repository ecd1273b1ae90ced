#pragma once
// The version of one library a document names, read from its coordinate: the rules need to know
// which log4j and which launchwrapper a version starts with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/maven.h"
#include "version/rules.h"
#include "version/version_numbers.h"

namespace orvel::version {

// The leading version numbers of the first library `group:artifact` (no classifier) that this
// system's rules let in; none when the document names no such library.
template <class J>
std::optional<std::vector<std::uint32_t>> library_version(const J& document, std::string_view group,
                                                          std::string_view artifact) {
    const J* libraries = array_member(document, "libraries");
    if (libraries == nullptr) return std::nullopt;
    for (const J& library : *libraries) {
        if (!library.is_object() || !entry_allowed_here(library)) continue;
        const std::string* name = text_member(library, "name");
        if (name == nullptr) continue;
        auto coordinate = MavenCoordinate::parse(std::string_view(*name).substr(0, name->find('@')));
        if (!coordinate || coordinate->classifier || coordinate->group != group || coordinate->artifact != artifact)
            continue;
        return leading_version_numbers(coordinate->version);
    }
    return std::nullopt;
}

}  // namespace orvel::version
