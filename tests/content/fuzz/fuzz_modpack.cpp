// Feeds arbitrary bytes to the modpack readers. The first byte chooses what the rest is: an even byte,
// a pack archive (opened, summarised, its file list read and its overrides extracted into a scratch
// folder); an odd byte, the text of an index or a manifest (summarised and its file list read).
// Extraction must never leave its folder: a file or link anywhere else, or a link inside, is a fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "content/modpack_archive.h"
#include "content/modpack_files.h"

namespace {

namespace fs = std::filesystem;
using namespace orvel;
using namespace orvel::content;

struct Scratch {
    fs::path root = fs::temp_directory_path() / ("orvel-modpack-fuzz-" + std::to_string(::getpid()));
    fs::path pack = root / "pack.zip";
    fs::path version = root / "versions" / "pack";
    Scratch() { fs::create_directories(root); }
    // The fuzzer ends its run through exit(), which still destroys statics: nothing is left in /tmp.
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void read_index(const Json& index) {
    (void)to_json(summarize_modrinth_index(index)).dump();
    (void)to_json(summarize_curseforge_manifest(index)).dump();
    (void)modrinth_pack_files(index);
    (void)curseforge_file_ids(index);
    (void)curseforge_project_ids(index);
    // One text stands for the manifest and both lookup answers: each reader must survive any of them.
    (void)curseforge_pack_files(index, index, index, ContentEndpoints{});
}

// Everything below the scratch folder must lie in the version folder or be the pack itself.
void check_contained(const Scratch& s) {
    for (auto it = fs::recursive_directory_iterator(s.root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (fs::is_symlink(it->symlink_status())) __builtin_trap();
        if (path == s.pack || path == s.root / "versions" || path == s.version) continue;
        auto relative = path.lexically_relative(s.version);
        if (relative.empty() || *relative.begin() == "..") __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 1) {
        if (auto index = parse_json(rest)) read_index(*index);
        return 0;
    }
    Scratch& s = scratch();
    std::error_code ec;
    fs::remove_all(s.version, ec);
    std::ofstream(s.pack, std::ios::binary | std::ios::trunc) << rest;
    (void)parse_modpack_index(s.pack);
    auto pack = open_pack_archive(s.pack);
    if (!pack) return 0;
    for (const char* name : {"modrinth.index.json", "manifest.json"})
        if (auto text = read_pack_file(*pack, name))
            if (auto index = parse_json(*text)) read_index(*index);
    fs::create_directories(s.version, ec);
    (void)extract_zip_dir(*pack, "overrides", s.version);
    check_contained(s);
    return 0;
}
