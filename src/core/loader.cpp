#include "core/loader.h"

#include <array>
#include <utility>

namespace orvel {

namespace {

constexpr std::array<std::pair<Loader, std::string_view>, 4> NAMES = {{
    {Loader::fabric, "fabric"},
    {Loader::quilt, "quilt"},
    {Loader::forge, "forge"},
    {Loader::neoforge, "neoforge"},
}};

}  // namespace

std::optional<Loader> parse_loader(std::string_view name) {
    for (const auto& [loader, text] : NAMES)
        if (text == name) return loader;
    return std::nullopt;
}

std::string_view loader_name(Loader loader) {
    for (const auto& [known, text] : NAMES)
        if (known == loader) return text;
    return {};
}

}  // namespace orvel
