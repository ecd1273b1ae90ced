// Writes the modpack fuzzer's first inputs into a folder: pack archives of both formats (from the real
// index and manifest when the shared fixtures are there), with every entry method, folders, links and
// names that leave their folder, and the two index texts on their own.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/zip_builder.h"

namespace fs = std::filesystem;
using orvel::testing::ZipBuilder;
using orvel::testing::ZipMethod;

namespace {

std::string read_or(const fs::path& path, const std::string& fallback) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fallback;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER REAL_FIXTURES\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path real = argv[2];
    fs::create_directories(out);
    const std::string index = read_or(real / "3-modpacks/mrpack-fabric-128mbpack/modrinth.index.json",
                                      R"({"name":"p","dependencies":{"minecraft":"1.20.1","fabric-loader":"0.15.x"},"files":[{"path":"mods/a.jar","hashes":{"sha1":"00"},"downloads":["https://x/a.jar"]}]})");
    const std::string manifest = read_or(real / "3-modpacks/curseforge-forge-1.12.2-enigmatica2expert/manifest.json",
                                         R"({"name":"c","minecraft":{"version":"1.12.2","modLoaders":[{"id":"forge-14.23.5.2860"}]},"files":[{"fileID":1}],"overrides":"overrides"})");
    write(out / "index.seed", "\x01" + index);
    write(out / "manifest.seed", "\x01" + manifest);
    write(out / "modrinth.seed", std::string("\x00", 1) + ZipBuilder()
                                                      .add("modrinth.index.json", index)
                                                      .add_dir("overrides/")
                                                      .add("overrides/config/a.txt", "a", ZipMethod::bzip2)
                                                      .add("overrides/options.txt", "o", ZipMethod::zstd)
                                                      .add("overrides/stored.bin", "s", ZipMethod::stored)
                                                      .bytes());
    write(out / "curseforge.seed", std::string("\x00", 1) + ZipBuilder().add("manifest.json", manifest).add("overrides/x", "x").bytes());
    write(out / "unsafe.seed", std::string("\x00", 1) + ZipBuilder()
                                                    .add("modrinth.index.json", "{}")
                                                    .add("overrides/../escape", "e")
                                                    .add("overrides//abs", "a")
                                                    .add_symlink("overrides/link", "/etc")
                                                    .add("overrides/link/through", "t")
                                                    .bytes());
    write(out / "twice.seed", std::string("\x00", 1) + ZipBuilder().add("manifest.json", "{}").add("manifest.json", "[]").bytes());
    return 0;
}
