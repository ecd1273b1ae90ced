#pragma once
// One file written the way downloads and imports must write: into a temporary sibling of the
// destination while it is counted and hashed, moved into place only after every check passes, so a
// good earlier file survives any failure and nothing half-written ever carries the final name.
//
//     ORVEL_TRY(file, files::VerifiedFile::create(target));
//     for (auto chunk : body) ORVEL_CHECK(file.write(chunk));
//     if (auto done = file.commit({.size = length, .sha1 = expected}); !done)
//         return fail(my_own_words(done.error(), file.size(), file.sha1()));
//
// The temporary is removed by abort() and by the destructor unless the file was committed or set
// aside; mismatch messages are the caller's, which reads what the file turned out to be.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvel::files {

struct VerifiedFileOptions {
    // The temporary's own name where the caller's format fixes it (created or truncated); otherwise
    // a fresh "<name>.orvel-tmp-<random>" beside the destination.
    std::optional<std::filesystem::path> temp_path = std::nullopt;
    bool sha256 = false;  // SHA-1 is always computed; SHA-256 when asked
    bool sync = false;    // flush the content to disk before the rename, and the folder after it
    unsigned mode = 0666; // the new file's permission bits, less the process's file-creation mask
};

// What the written file must be; absent values are not checked. Digests are lower-case hexadecimal
// and compared exactly.
struct FileChecks {
    std::optional<std::uint64_t> size = std::nullopt;
    std::optional<std::string> sha1 = std::nullopt;
    std::optional<std::string> sha256 = std::nullopt;
};

// Why a commit did not happen. `write` and `rename` carry the system's text; a check names itself
// and the caller reads the actual value from the file.
struct CommitError {
    enum class Fault { write, size, sha1, sha256, rename, exists } fault;
    std::string message;
};

class VerifiedFile {
public:
    // Opens the temporary; the error is the system's text. The destination's folder must exist.
    static Result<VerifiedFile> create(std::filesystem::path destination, VerifiedFileOptions options = {});

    VerifiedFile(VerifiedFile&&) noexcept;
    VerifiedFile& operator=(VerifiedFile&&) noexcept;
    ~VerifiedFile();

    // Appends, counts and hashes; the error is the system's text, and a file that failed a write
    // never commits.
    Result<void> write(std::string_view bytes);
    // Appends the whole content of another file; the error is the system's text.
    Result<void> append_from(const std::filesystem::path& source);

    // Closes the temporary, checks size and digests in that order, then renames it onto the
    // destination. On failure the temporary stays until abort(), keep_as() or the destructor.
    tl::expected<void, CommitError> commit(const FileChecks& checks = {});
    // The same, but into `destination` (in the temporary's folder) and only while no file has that
    // name: the move refuses an existing one atomically (Fault::exists) and the temporary stays, so
    // the caller may try another name. For copies that must never replace a file (imports).
    tl::expected<void, CommitError> commit_new(const std::filesystem::path& destination, const FileChecks& checks = {});

    // Removes the temporary now (errors ignored). Nothing happens once committed.
    void abort();
    // Moves the uncommitted temporary to `aside` (a received file kept for inspection); on failure
    // it is removed instead.
    Result<void> keep_as(const std::filesystem::path& aside);

    std::uint64_t size() const;                      // bytes written so far
    const std::string& sha1() const;                 // after commit() was called, whatever it answered
    const std::string& sha256() const;               // likewise, when asked for; otherwise empty
    const std::filesystem::path& temp_path() const;  // the temporary's name, for callers that must skip it
    const std::filesystem::path& destination() const;

private:
    struct Impl;
    explicit VerifiedFile(std::unique_ptr<Impl> impl);
    // Flushes (when asked) and closes the temporary, then checks size and digests.
    tl::expected<void, CommitError> close_and_check(const FileChecks& checks);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvel::files
