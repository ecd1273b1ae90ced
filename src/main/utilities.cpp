/*
 * Encodes, quotes and rewrites text, words byte counts and measures folders. The text helpers work
 * byte by byte and return new strings, independent of the locale. dir_size hands one set of folder
 * ids down the recursion of size_of, which is how link loops are noticed. Read failures are not
 * reported: they count as 0 or end a folder's listing early.
 */
#include "main/utilities.h"

#include <charconv>
#include <fmt/format.h>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace orvel {

namespace fs = std::filesystem;

std::string url_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // In the worst case each byte becomes three, so the string never has to grow in the loop.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // The shift below needs an unsigned value: a negative char would index outside HEX.
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High half first: 0xE4 is written as %E4.
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xf]);
        }
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters lie above 'Z', or are negative where char is signed, so they
    // pass through untouched.
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string format_bytes(std::uint64_t bytes) {
    constexpr std::uint64_t KIB = 1024, MIB = KIB * 1024, GIB = MIB * 1024;
    // The unit is chosen on the whole number, before any division: 1,536 falls in the KB branch
    // and gives "1.5 KB".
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
    // The buffer cannot overflow: the largest count gives 17179869184.00, 14 characters. to_chars
    // writes no closing zero, so the string is built up to written.ptr.
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, written.ptr) + unit;
}

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// `open_folders` holds the folders on the way from the root down to this path, not every folder
// visited so far.
std::uint64_t size_of(const fs::path& path, std::set<FolderId>& open_folders) {
    struct stat info {};
    // stat follows links, so a link counts with the length of its target.
    if (::stat(path.c_str(), &info) != 0) return 0;  // also a link whose target is missing
    if (!S_ISDIR(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);

    // A folder already being measured further up is a link loop: count it once, where it began.
    FolderId id{info.st_dev, info.st_ino};
    // Device and inode together identify a folder whatever path led to it, which a comparison of
    // paths could not do.
    if (!open_folders.insert(id).second) return 0;
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    while (!ec && it != end) {
        total += size_of(it->path(), open_folders);
        // The ec form does not throw on a read error; the loop ends and the total gathered so far
        // is kept.
        it.increment(ec);
    }
    // Taken out again on the way back up, so that a second link to this folder elsewhere is
    // measured and not mistaken for a loop.
    open_folders.erase(id);
    return total;
}

}  // namespace

std::uint64_t dir_size(const fs::path& path) {
    std::set<FolderId> open_folders;
    return size_of(path, open_folders);
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\0': out += "\\0"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        out += fmt::format("\\u{{{:x}}}", c);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        // A well-formed multi-byte character is kept; any other byte is shown by its value.
        std::size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // A character cut off by the end of the text fails here, before its missing bytes would be
        // read.
        bool well_formed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; well_formed && k < length; ++k)
            well_formed = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (well_formed) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += fmt::format("\\x{:02X}", c);
            // Moves on by one byte only, so a valid character right after a bad byte is still
            // shown as itself.
            ++i;
        }
    }
    out += "\"";
    return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position, so the loop below would not end properly.
    if (from.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Skips the inserted text. Replacing "a" with "aa" in "aba" gives "aabaa"; searching from
        // the old position would find the new "a" again without end.
        at += to.size();
    }
    return text;
}

}  // namespace orvel
