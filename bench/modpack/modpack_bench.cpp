// Modpack installation throughput against a local static server (run.sh starts nginx and the
// reference).
//
//   orvel_modpack_bench generate ROOT PORT      writes a small game version and 200 pack files under
//                                               ROOT/www, the pack ROOT/pack.mrpack listing them, and
//                                               the list of the files (ROOT/files.txt: url, path)
//   orvel_modpack_bench install ROOT PORT GAME  installs the pack into GAME with the launcher's own
//                                               code; prints the seconds taken
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "download/download_log.h"
#include "content/environment.h"
#include "content/modpack_install.h"
#include "core/app_state.h"
#include "platform/credentials.h"
#include "platform/digest.h"
#include "platform/json.h"
#include "support/bench_files.h"
#include "support/synthetic_version.h"

namespace fs = std::filesystem;
using namespace orvel;

namespace {

constexpr int PACK_FILES = 200;

Endpoints endpoints_for(int port) {
    Endpoints e;
    const std::string b = bench::local_base(port);
    e.install = bench::local_install_endpoints(port);
    e.content.modrinth_primary = b + "/cdn";
    e.content.modrinth_raw = b + "/raw";
    e.content.modrinth_alternate = b + "/alt";
    return e;
}

// Mod sizes as packs have them: most a few hundred KB, a third around a megabyte or two, a few large.
std::size_t mod_size(int i) {
    const std::uint64_t r = (static_cast<std::uint64_t>(i) * 2654435761u) % 1000;
    if (r < 600) return 40 * 1024 + (r * 37 % 460) * 1024;
    if (r < 900) return 512 * 1024 + (r * 53 % 2560) * 1024;
    return 3 * 1024 * 1024 + (r * 71 % 7168) * 1024;
}

// A stored ZIP holding one entry, written with the archive library.
void write_pack(const fs::path& path, const std::string& index) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "modrinth.index.json");
    archive_entry_set_size(entry, static_cast<la_int64_t>(index.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(a, entry);
    archive_write_data(a, index.data(), index.size());
    archive_entry_free(entry);
    archive_write_close(a);
    archive_write_free(a);
}

int generate(const fs::path& root, int port) {
    const fs::path www = root / "www";
    const std::string b = bench::local_base(port);
    // The game version: a small client, no libraries, no assets, so the pack's own files are what is
    // measured.
    bench::write_version(www, b, {.id = "1.20.1", .index_id = "pack-index", .client = bench::noise(64 * 1024, 7)});
    std::ofstream list(root / "files.txt");
    Json files = Json::array();
    std::uint64_t total = 0;
    for (int i = 0; i < PACK_FILES; ++i) {
        const std::string name = fmt::format("mod-{:03}-1.0.jar", i);
        const std::string url_path = fmt::format("/cdn/data/m{:03}/versions/v1/{}", i, name);
        const std::string bytes = bench::noise(mod_size(i), 9000 + i);
        total += bytes.size();
        bench::write(www / url_path.substr(1), bytes);
        files.push_back({{"path", "mods/" + name},
                         {"hashes", {{"sha1", digest::sha1_hex(bytes)}}},
                         {"env", {{"client", "required"}, {"server", "required"}}},
                         {"downloads", {b + url_path}},
                         {"fileSize", bytes.size()}});
        list << b << url_path << " mods/" << name << "\n";
    }
    Json index = {{"formatVersion", 1},
                  {"game", "minecraft"},
                  {"name", "Bench Pack"},
                  {"files", files},
                  {"dependencies", {{"minecraft", "1.20.1"}}}};
    write_pack(root / "pack.mrpack", index.dump());
    std::fprintf(stderr, "%d pack files, %.1f MB\n", PACK_FILES, static_cast<double>(total) / (1024 * 1024));
    return 0;
}

class NullEmitter : public Emitter {
public:
    void emit(const std::string&, const Json&) override {}
};

int run_install(const fs::path& root, int port, const fs::path& game) {
    AppConfig config = AppConfig::fresh();
    config.game_dir = game.string();
    AppState state(game / "orvel_config.json", game, config, memory_credential_store());
    NullEmitter events;
    const Endpoints endpoints = endpoints_for(port);
    const Timings timings;
    download::DownloadLog log(standard_error());
    const content::CurseForgeKeys keys{state, std::nullopt};
    const install::InstallerJava java = launch::system_java_places(app_folders::process_env());
    const content::ContentEnvironment environment{state, events, endpoints, timings, log, keys, java};
    return bench::print_seconds([&] { return content::install_modpack(environment, root / "pack.mrpack", ""); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "generate") return generate(argv[2], std::atoi(argv[3]));
    if (argc >= 5 && std::string(argv[1]) == "install") return run_install(argv[2], std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: %s generate ROOT PORT | install ROOT PORT GAME\n", argv[0]);
    return 2;
}
