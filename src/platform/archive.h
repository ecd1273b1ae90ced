#pragma once
// Archive reading on libarchive: ZIP (stored, deflate, bzip2, zstd) and tar.gz. Entry names are
// checked so that extraction never writes outside its target folder.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/diagnostics.h"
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

// Unpacked bytes that several passes share (one installation's extractions from its installer): each
// pass takes what it unpacks from it as well as from its own limit, so that many entries each under
// a pass's limit cannot add up to more than this. Shared between threads.
class UnpackBudget {
public:
    explicit UnpackBudget(std::uint64_t bytes) : limit_(bytes) {}
    UnpackBudget(const UnpackBudget&) = delete;
    UnpackBudget& operator=(const UnpackBudget&) = delete;
    // Takes n bytes; false, taking nothing, when fewer are left.
    bool take(std::uint64_t n);
    std::uint64_t limit() const { return limit_; }

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> used_{0};
};

// What one pass over an archive may do at most. An archive from outside can claim anything about its
// entries and inflate a few kilobytes into gigabytes, so a pass counts what it really unpacks and
// stops once it goes past these.
struct Limits {
    static constexpr std::uint64_t UNLIMITED = ~std::uint64_t{0};
    std::uint64_t max_bytes = UNLIMITED;    // unpacked content read over all entries of the pass
    std::uint64_t max_entries = UNLIMITED;  // entries met
    UnpackBudget* shared = nullptr;         // also taken from, when given (it outlives the pass)
};

// The bound of the reads that hold whole entries in memory (read_entry, for_each).
inline constexpr Limits IN_MEMORY_LIMITS{.max_bytes = 256ull << 20, .max_entries = 1000000};

enum class Formats { zip, zip_or_tar };

// One pass over an archive's entries with each entry's content delivered in pieces, so that no entry
// is ever held whole. It holds a Utf8EntryNames, so it stays on the thread that made it.
//
//     archive::EntryStream stream({.max_bytes = 1ull << 30, .max_entries = 10000});
//     if (auto opened = stream.open(path); !opened) return ...;
//     for (auto entry = stream.next(); entry && *entry; entry = stream.next()) {  // till an error or the end
//         for (auto chunk = stream.read_chunk(); chunk && !chunk->empty(); chunk = stream.read_chunk()) ...
//     }
class EntryStream {
public:
    // open: the file cannot be opened (the system's words); format: the bytes are no archive of the
    // formats asked for, or its first entry cannot be read; read: a later entry or a piece of
    // content cannot be read (the reader's words); write: copy_to could not write (the system's
    // words); too_large, too_many: past the limits.
    enum class Fault { open, format, read, write, too_large, too_many };
    struct Failure {
        Fault fault;
        std::string message;
    };
    template <class T = void>
    using Read = tl::expected<T, Failure>;

    explicit EntryStream(Limits limits = {}, Formats formats = Formats::zip_or_tar);
    ~EntryStream();
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    Read<> open(const fs::path& archive);
    // The bytes must outlive the stream.
    Read<> open_memory(std::string_view bytes);

    // The next entry; none at the end.
    Read<std::optional<Entry>> next();
    // The next piece of the current entry's content, valid until the next call; empty at its end.
    Read<std::string_view> read_chunk();
    // Writes the rest of the current entry's content to a file descriptor, piece by piece.
    Read<> copy_to(int fd);
    // The entries not met yet, in order, without their content.
    Read<std::vector<Entry>> rest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Result<std::vector<Entry>> list(const fs::path& archive, const Limits& limits = {});

// Whole content of the entry named exactly `name`; error when absent.
Result<std::string> read_entry(const fs::path& archive, const std::string& name, const Limits& limits = IN_MEMORY_LIMITS);
// Same, from an archive held in memory.
Result<std::string> read_entry_from_memory(const std::string& bytes, const std::string& name,
                                           const Limits& limits = IN_MEMORY_LIMITS);

// Calls `visit` for each entry with its whole content; return false to stop early.
Result<void> for_each(const fs::path& archive,
                      const std::function<Result<bool>(const Entry&, const std::string& content)>& visit,
                      const Limits& limits = IN_MEMORY_LIMITS);

struct ExtractOptions {
    // Keep an entry (after the safety check); default keeps all.
    std::function<bool(const Entry&)> keep = nullptr;
    // Rename an entry's relative path (for stripping a prefix); empty path skips the entry.
    std::function<fs::path(const Entry&, const fs::path&)> map_path = nullptr;
    bool keep_modes = true;  // masked to 0777 and always owner read+write
    Limits limits = {};
};

// Extracts into `target` (created); unsafe entry names, links and special files are skipped, each
// with a line to `diagnostics` naming it ("[archive] skipped ..."), and an entry that would pass
// through a link already in `target` to somewhere outside fails the extraction. Returns the full
// paths of the files written.
Result<std::vector<fs::path>> extract(const fs::path& archive, const fs::path& target, Diagnostics& diagnostics,
                                      const ExtractOptions& options = {});

}  // namespace orvel::archive
