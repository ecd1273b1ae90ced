#pragma once
// Archive reading on libarchive: ZIP (stored, deflate, bzip2, zstd) and tar.gz. Entry names are
// checked so that extraction never writes outside its target folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::archive {

namespace fs = std::filesystem;

// libarchive converts entry names to the locale's character set, and in the "C" locale names outside
// ASCII are lost. Entry names are UTF-8 to everyone here, so a thread that reads an archive holds one
// of these while the archive is open: that thread uses a UTF-8 locale meanwhile (the process locale
// stays as it is).
class Utf8EntryNames {
public:
    Utf8EntryNames();
    ~Utf8EntryNames();
    Utf8EntryNames(const Utf8EntryNames&) = delete;
    Utf8EntryNames& operator=(const Utf8EntryNames&) = delete;

private:
    void* previous_ = nullptr;  // the thread's locale before (a locale_t)
};

struct Entry {
    std::string name;   // as stored, '/' separated
    bool is_dir = false;
    std::uint64_t size = 0;
    unsigned mode = 0;  // permission bits as stored (0 when none)
    bool is_link = false;  // a symbolic or hard link, or another special file: never written as such
};

Result<std::vector<Entry>> list(const fs::path& archive);

// Whole content of the entry named exactly `name`; error when absent.
Result<std::string> read_entry(const fs::path& archive, const std::string& name);
// Same, from an archive held in memory.
Result<std::string> read_entry_from_memory(const std::string& bytes, const std::string& name);

// Calls `visit` for each entry with its content; return false to stop early.
Result<void> for_each(const fs::path& archive,
                      const std::function<Result<bool>(const Entry&, const std::string& content)>& visit);

// A relative entry name that stays inside its folder: no absolute path, no "..", no drive letter,
// no NUL; an empty result means the name is unsafe.
std::optional<fs::path> safe_relative_path(const std::string& entry_name);

struct ExtractOptions {
    // Keep an entry (after the safety check); default keeps all.
    std::function<bool(const Entry&)> keep;
    // Rename an entry's relative path (for stripping a prefix); empty path skips the entry.
    std::function<fs::path(const Entry&, const fs::path&)> map_path;
    bool keep_modes = true;  // masked to 0777 and always owner read+write
};

// Extracts into `target` (created); unsafe entry names, links and special files are skipped, and an
// entry that would pass through a link already in `target` to somewhere outside fails the extraction.
// Returns the full paths of the files written.
Result<std::vector<fs::path>> extract(const fs::path& archive, const fs::path& target,
                                      const ExtractOptions& options = {});

}  // namespace orvel::archive
