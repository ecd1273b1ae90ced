#pragma once
// Builds ZIP archives byte by byte for tests: each entry with its own method (stored, deflate, bzip2,
// zstd), folder entries, Unix modes, symbolic links and any name at all (including "../x" or "/abs"),
// which ordinary archivers refuse to write. Tar archives are built with libarchive's writer.
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::testing {

enum class ZipMethod { stored, deflate, bzip2, zstd };

class ZipBuilder {
public:
    // A file entry; `mode` becomes the Unix permission bits of the entry.
    ZipBuilder& add(std::string name, std::string content, ZipMethod method = ZipMethod::deflate,
                    unsigned mode = 0644);
    // A folder entry; a '/' is appended to the name when it lacks one.
    ZipBuilder& add_dir(std::string name, unsigned mode = 0755);
    // A symbolic-link entry pointing at `target` (stored, Unix mode lnk 0777).
    ZipBuilder& add_symlink(std::string name, std::string target);

    std::string bytes() const;
    // Writes the archive to `path` (folders created); returns `path`.
    std::filesystem::path write(const std::filesystem::path& path) const;

private:
    struct Item {
        std::string name;
        std::string content;
        ZipMethod method;
        unsigned unix_mode;  // file type and permission bits, as stat() gives them
    };
    std::vector<Item> items_;
};

struct TarItem {
    std::string name = {};
    std::string content = {};
    unsigned mode = 0644;
    bool is_dir = false;
    std::string symlink_target = {};  // non-empty: a symbolic link
};
// A gzip-compressed tar archive holding `items` in order.
std::string tar_gz_bytes(const std::vector<TarItem>& items);

}  // namespace orvel::testing
