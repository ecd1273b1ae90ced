#include "plugins/unpacked_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdio.h>

#include "platform/digest.h"
#include "platform/fs.h"

namespace orvel::plugins {

namespace {

using Listing = nlohmann::json;  // sorted keys: the same folder always gives the same record

// A path as record text: bytes outside printable ASCII (and '%') as %XX, so any name fits in JSON.
std::string record_text(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c > 0x7e || c == '%') out += fmt::format("%{:02X}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

// Every file (with its SHA-256) and folder below `folder`, the record itself left out; none when the
// folder holds a link or a special file, which an unpack never makes.
std::optional<Listing> list_folder(const fs::path& folder) {
    Listing files = Listing::object();
    Listing dirs = Listing::array();
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    if (ec) return std::nullopt;
    for (; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const auto relative = it->path().lexically_relative(folder);
        if (relative == UNPACK_MARKER) continue;
        const auto status = it->symlink_status(ec);
        if (ec) return std::nullopt;
        const auto name = record_text(relative.generic_string());
        if (fs::is_directory(status)) {
            dirs.push_back(name);
        } else if (fs::is_regular_file(status)) {
            auto digest = digest::file_hex(it->path(), digest::Algorithm::sha256);
            if (!digest) return std::nullopt;
            files[name] = *digest;
        } else {
            return std::nullopt;
        }
    }
    if (ec) return std::nullopt;
    std::sort(dirs.begin(), dirs.end());
    return Listing{{"dirs", std::move(dirs)}, {"files", std::move(files)}};
}

Listing marker_of(const fs::path& archive, Listing listing) {
    listing["archive"] = record_text(archive.filename().string());
    return listing;
}

// Whether `dest` is an unpacked copy of `archive` that nobody has changed since.
bool replaceable(const fs::path& archive, const fs::path& dest) {
    std::error_code ec;
    const auto status = fs::symlink_status(dest, ec);
    if (ec || !fs::is_directory(status)) return false;
    auto text = files::read_text(dest / UNPACK_MARKER);
    if (!text) return false;
    const auto recorded = Listing::parse(*text, nullptr, false);
    if (recorded.is_discarded()) return false;
    auto now = list_folder(dest);
    return now && recorded == marker_of(archive, std::move(*now));
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Moves the finished folder to `dest`: a plain rename when nothing is there, else an atomic swap with
// the old copy (which then sits in the temporary folder's place and is removed).
Result<void> put_in_place(const fs::path& staged, const fs::path& dest, bool replace) {
    if (!replace) {
        // renameat2 with RENAME_NOREPLACE: a folder that appeared meanwhile is never overwritten.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0)
            return fail(fmt::format("写入插件文件失败: {}", std::strerror(errno)));
        return {};
    }
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) != 0)
        return fail(fmt::format("写入插件文件失败: {}", std::strerror(errno)));
    remove_quietly(staged);
    return {};
}

}  // namespace

Result<void> extract_plugin(const fs::path& archive, const fs::path& dest, const UnpackLimits& limits) {
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(dest, ec));
    if (exists && !replaceable(archive, dest))
        return fail(fmt::format("插件目录 {} 不是由该插件包解压的或已被修改，保留不动", dest.filename().string()));

    std::string name = (dest.parent_path() / (std::string(UNPACK_TEMP_PREFIX) + "XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) return fail(fmt::format("写入插件文件失败: {}", std::strerror(errno)));
    const fs::path staged = name;

    auto unpacked = unpack_zip(archive, staged, limits);
    if (unpacked) {
        auto listing = list_folder(staged);
        if (!listing) unpacked = fail("写入插件文件失败: 无法列出解压的内容");
        else if (auto written = files::write_atomic(staged / UNPACK_MARKER, marker_of(archive, std::move(*listing)).dump(2)); !written)
            unpacked = fail(fmt::format("写入插件文件失败: {}", written.error().message));
    }
    if (unpacked) unpacked = put_in_place(staged, dest, exists);
    if (!unpacked) remove_quietly(staged);
    return unpacked;
}

}  // namespace orvel::plugins
