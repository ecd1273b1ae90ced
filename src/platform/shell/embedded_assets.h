#pragma once
// The page's files as the build embeds them: each key is the file's path in the built page with a
// leading slash; the content is Brotli-compressed, and files with identical bytes share one content.
// The table itself is generated at build time (tools/embed_assets) into the orvel_embedded_assets
// library; this header is all the shell and the generator agree on.
#include <cstddef>
#include <string_view>

namespace orvel::shell {

struct EmbeddedFile {
    std::string_view key;            // "/index.html", "/assets/index-3f2a.js", ...
    const unsigned char* data;       // compressed content
    std::size_t size;                // compressed size
    std::size_t raw_size;            // size after decompression
};

struct AssetTable {
    const EmbeddedFile* files;       // sorted by key
    std::size_t count;
};

// Defined by the generated source of orvel_embedded_assets.
extern const AssetTable EMBEDDED_PAGE;
// The bundle icons the configuration names ("icons/128x128.png", ...), compressed like the page's files.
extern const AssetTable EMBEDDED_BUNDLE_ICONS;
// The shell's configuration document (window, content-security policy, capabilities) as built in.
extern const std::string_view EMBEDDED_APP_CONFIG;

}  // namespace orvel::shell
