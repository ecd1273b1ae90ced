/*
 * Finds the embedded file for a request path, names its MIME type and unpacks its Brotli data.
 * `find_page_file` tries several keys through `find_exact` and reports the one that matched, which
 * can carry an extension the requested path lacked. `mime_type_for` reads only that extension, and
 * `decompress` relies on the size recorded in the table entry.
 */
#include "platform/shell/page_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "platform/text.h"

namespace orvel::shell {

const EmbeddedFile* find_exact(const AssetTable& table, std::string_view key) {
    const EmbeddedFile* begin = table.files;
    const EmbeddedFile* end = table.files + table.count;
    // The binary search needs the table sorted by key in byte order; otherwise it can miss keys
    // that exist. It yields the first key not less than the one sought, hence the equality check
    // afterwards.
    const EmbeddedFile* it =
        std::lower_bound(begin, end, key, [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
    return it != end && it->key == key ? it : nullptr;
}

PageLookup find_page_file(const AssetTable& table, std::string_view path) {
    std::string base(path);
    while (!base.empty() && base.back() == '/') base.pop_back();
    // "/docs/" tries "/docs/", "/docs.html", then "/docs/index.html". For "/" the base is empty,
    // so the third candidate is "/index.html" and the root does not count as a fallback.
    const std::array<std::string, 3> candidates{std::string(path), base + ".html", base + "/index.html"};
    for (const std::string& key : candidates) {
        if (const EmbeddedFile* f = find_exact(table, key)) return {f, key, false};
    }
    return {find_exact(table, "/index.html"), "/index.html", true};
}

std::string not_found_line(std::string_view path) {
    return fmt::format("Asset `{}` not found; fallback to index.html", path);
}

std::string_view mime_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
        {"html", "text/html"},         {"htm", "text/html"},
        {"js", "text/javascript"},     {"mjs", "text/javascript"},
        {"css", "text/css"},           {"json", "application/json"},
        {"map", "application/json"},   {"webmanifest", "application/manifest+json"},
        {"svg", "image/svg+xml"},      {"png", "image/png"},
        {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},          {"webp", "image/webp"},
        {"avif", "image/avif"},        {"ico", "image/x-icon"},
        {"woff", "font/woff"},         {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},           {"otf", "font/otf"},
        {"wasm", "application/wasm"},  {"txt", "text/plain"},
        {"mp3", "audio/mpeg"},         {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},          {"mp4", "video/mp4"},
        {"webm", "video/webm"},
    };
    const std::size_t slash = key.rfind('/');
    // Only the last segment is searched for a dot, so "/v1.2/readme" has no extension.
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string ext = ascii_lower(name.substr(dot + 1));
    for (const auto& [e, type] : TYPES) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

Result<std::string> decompress(const EmbeddedFile& file) {
    std::string out(file.raw_size, '\0');
    // Passed in as the buffer's capacity, overwritten with the number of bytes decoded.
    std::size_t decoded = out.size();
    const BrotliDecoderResult r = BrotliDecoderDecompress(
        file.size, file.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
    // Output shorter than `raw_size` can still decode successfully, and would leave zero bytes at
    // the end, so the length is compared too.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.raw_size) {
        return fail(fmt::format("页面文件 {} 已损坏: Brotli 解码失败", file.key));
    }
    return out;
}

}  // namespace orvel::shell
