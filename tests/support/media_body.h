#pragma once
// The bytes a media server answer would send: its file region read from the open file, or its body.
#include <unistd.h>

#include <string>

#include "platform/shell/media_request.h"

namespace orvel::testing {

inline std::string body_of(const shell::MediaResponse& r) {
    if (!r.file) return r.body;
    std::string out(r.file->length, '\0');
    ssize_t n = ::pread(r.file->file->fd(), out.data(), out.size(), static_cast<off_t>(r.file->offset));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

}  // namespace orvel::testing
