#pragma once
// Builds the embedded page table: every file of the built page, Brotli-compressed, identical files
// stored once, written out as a C++ source for the orvel_embedded_assets library.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace orvel::embed {

struct InputFile {
    std::string key;    // "/assets/index-3f2a.js": the path in the page with a leading slash
    std::string bytes;
};

struct Blob {
    std::string compressed;
    std::size_t raw_size = 0;
};

struct Entry {
    std::string key;
    std::size_t blob = 0;  // index into Table::blobs
};

struct Table {
    std::vector<Blob> blobs;
    std::vector<Entry> entries;  // sorted by key, bytewise
};

// Every regular file below `folder`, keyed by its relative path with "/" separators.
Result<std::vector<InputFile>> read_folder(const std::filesystem::path& folder);

// Compresses each distinct content once (Brotli quality 0-11); two keys never share a name.
Result<Table> build_table(std::vector<InputFile> files, int quality = 11);

// The generated source: the table as EMBEDDED_PAGE, the configuration text as EMBEDDED_APP_CONFIG
// and the configuration's bundle icons as EMBEDDED_BUNDLE_ICONS.
std::string render_source(const Table& table, std::string_view app_config, const Table& icons = {});

}  // namespace orvel::embed
