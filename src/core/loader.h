#pragma once
// The mod loaders a game version runs on. A loader's name is read into a Loader once, where it comes
// in (a version document, a pack's index or manifest, a command's argument), and written out again
// only where a service or a document wants the text.
#include <optional>
#include <string_view>

namespace orvel {

enum class Loader { fabric, quilt, forge, neoforge };

// The loader a name stands for, exactly as the loader services, the documents and the page write
// it: "fabric", "quilt", "forge" or "neoforge". None for anything else ("vanilla", "none", "",
// "Forge", "liteloader").
std::optional<Loader> parse_loader(std::string_view name);

// The name parse_loader reads.
std::string_view loader_name(Loader loader);

}  // namespace orvel
