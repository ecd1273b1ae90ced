#pragma once
// Serving the embedded page: which table entry answers a request path, its MIME type, and its bytes.
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/shell/embedded_assets.h"

namespace orvel::shell {

// The entry with exactly this key, or nullptr.
const EmbeddedFile* find_exact(const AssetTable& table, std::string_view key);

struct PageLookup {
    const EmbeddedFile* file = nullptr;  // nullptr only when the table has no index.html either
    std::string served_key;              // the key that answered
    bool fallback = false;               // the path was not found and index.html answers instead
};

// Looks the request path up in this order: the path as asked, the path + ".html", the path +
// "/index.html"; when none exists, "/index.html" answers, so every address shows the interface.
PageLookup find_page_file(const AssetTable& table, std::string_view path);

// The warning written when a path is not in the table.
std::string not_found_line(std::string_view path);

// The MIME type the page's loader expects for a file name, by its extension.
std::string_view mime_type_for(std::string_view key);

// The file's original bytes; fails with the decoder's reason when the content is damaged.
Result<std::string> decompress(const EmbeddedFile& file);

}  // namespace orvel::shell
