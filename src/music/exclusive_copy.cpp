#include "music/exclusive_copy.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/verified_file.h"

namespace orvel::music {

Result<std::string> copy_exclusive(const fs::path& source, const fs::path& folder,
                                   const std::function<std::string(unsigned attempt)>& next_name) {
    std::error_code ec;
    // The size the source has now; a source cut short or still growing while it is read is no
    // complete song.
    const auto expected = fs::file_size(source, ec);
    if (ec) return fail(ec.message());
    std::string name = next_name(0);
    // Flushed before the move: after a crash a song is there whole or not at all.
    ORVEL_TRY(file, files::VerifiedFile::create(folder / name, {.sync = true}));
    ORVEL_CHECK(file.append_from(source));
    for (unsigned attempt = 0;; name = next_name(++attempt)) {
        auto done = file.commit_new(folder / name, {.size = expected});
        if (done) return name;
        using Fault = files::CommitError::Fault;
        if (done.error().fault == Fault::size)
            return fail(fmt::format("源文件在复制时改变了大小 ({} → {} 字节)", expected, file.size()));
        if (done.error().fault != Fault::exists) return fail(done.error().message);
    }
}

}  // namespace orvel::music
