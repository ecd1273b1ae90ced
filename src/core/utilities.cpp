#include "core/utilities.h"

#include <charconv>
#include <fmt/format.h>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "platform/url.h"

namespace orvel {

namespace fs = std::filesystem;

std::string url_encode(std::string_view text) { return url::percent_encode(text); }

std::string format_bytes(std::uint64_t bytes) {
    constexpr std::uint64_t KIB = 1024, MIB = KIB * 1024, GIB = MIB * 1024;
    if (bytes < KIB) return std::to_string(bytes) + " B";
    double value;
    int decimals;
    const char* unit;
    if (bytes < MIB) {
        value = static_cast<double>(bytes) / static_cast<double>(KIB), decimals = 1, unit = " KB";
    } else if (bytes < GIB) {
        value = static_cast<double>(bytes) / static_cast<double>(MIB), decimals = 1, unit = " MB";
    } else {
        value = static_cast<double>(bytes) / static_cast<double>(GIB), decimals = 2, unit = " GB";
    }
    // to_chars converts the exact binary value, settles an exact tie to the even digit and, unlike
    // printf, ignores the locale the window toolkit sets (the decimal point stays a full stop).
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, written.ptr) + unit;
}

namespace {

using FolderId = std::pair<dev_t, ino_t>;

std::uint64_t size_of(const fs::path& path, std::set<FolderId>& open_folders) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;  // also a link whose target is missing
    if (!S_ISDIR(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);

    // A folder already being measured further up is a link loop: count it once, where it began.
    FolderId id{info.st_dev, info.st_ino};
    if (!open_folders.insert(id).second) return 0;
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    while (!ec && it != end) {
        total += size_of(it->path(), open_folders);
        it.increment(ec);
    }
    open_folders.erase(id);
    return total;
}

}  // namespace

std::uint64_t dir_size(const fs::path& path) {
    std::set<FolderId> open_folders;
    return size_of(path, open_folders);
}

}  // namespace orvel
