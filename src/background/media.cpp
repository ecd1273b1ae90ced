#include "background/media.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/digest.h"
#include "platform/json.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "platform/verified_file.h"

namespace orvel {

namespace fs = std::filesystem;

namespace background {

namespace {

constexpr std::string_view STORED_PREFIX = ".orvel_background.";

constexpr std::array<std::string_view, 13> MEDIA_EXTENSIONS = {
    "png", "jpg", "jpeg", "bmp", "gif", "webp", "avif",  // pictures
    "mp4", "m4v", "mov", "webm", "ogv", "mkv",           // videos
};

// The text after the last full stop of a file name; none when there is no full stop or the only one
// starts the name (".profile").
std::optional<std::string> extension_of(std::string_view name) {
    if (files::name_fault(name) == files::NameFault::dot_dot) return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

bool is_background_name(std::string_view name) {
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    return name.starts_with("orvel_background.");
}

void prune_except(const fs::path& folder, const fs::path& keep) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    while (!ec && it != end) {
        auto name = it->path().filename().string();
        std::error_code status_ec;
        auto status = fs::symlink_status(it->path(), status_ec);
        if (!status_ec && is_background_name(name) && name != keep.filename().string() && !fs::is_directory(status)) {
            std::error_code remove_ec;
            fs::remove(it->path(), remove_ec);  // a file that cannot go stays; the new one is stored anyway
        }
        it.increment(ec);
    }
}

Result<void> create_data_dir(const fs::path& data_dir) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) return fail(fmt::format("创建目录失败: {}", ec.message()));
    return {};
}

// Prunes the earlier backgrounds and moves the written file into place; answers the stored path.
Result<std::string> put_in_place(const fs::path& data_dir, files::VerifiedFile& staged, std::string_view failure) {
    prune_except(data_dir, staged.temp_path());
    auto committed = staged.commit();
    if (!committed) return fail(fmt::format("{}: {}", failure, committed.error().message));
    return staged.destination().string();
}

// A new background file beside the others, written in full before it takes the target's name.
Result<files::VerifiedFile> stage(const fs::path& target, std::string_view failure) {
    auto created = files::VerifiedFile::create(target, {.sync = true});
    if (!created) return fail(fmt::format("{}: {}", failure, created.error().message));
    return created;
}

// Standard Base64 as the page must send it: the RFC 4648 alphabet, canonical "=" padding, no white
// space, no data: prefix. The decoder itself is lenient about padding, so the form is checked here.
Result<void> check_canonical_base64(std::string_view text) {
    auto is_alphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string_view body = text.substr(0, text.size() - padding);
    for (std::size_t i = 0; i < body.size(); ++i)
        if (!is_alphabet(body[i])) return fail(fmt::format("位置 {} 的字符不是 Base64 字符", i));
    if (text.size() % 4 != 0) return fail(fmt::format("长度 {} 不是 4 的倍数（缺少 = 填充？）", text.size()));
    if (padding > 0) {
        // The bits that the padding leaves over must be zero, or the text has a second spelling.
        static constexpr std::string_view ALPHABET =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        auto last = ALPHABET.find(body.back());
        unsigned spare_mask = padding == 2 ? 0x0f : 0x03;
        if (last & spare_mask) return fail(fmt::format("位置 {} 的末尾字符无效", body.size() - 1));
    }
    return {};
}

}  // namespace

void prune_background_media(const fs::path& folder) { prune_except(folder, fs::path()); }

Result<std::string> import_media(const fs::path& data_dir, const std::string& source_path) {
    fs::path source(source_path);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return fail("文件不存在，或选中的不是一个文件");
    auto extension = extension_of(source.filename().string());
    if (!extension || !is_valid_utf8(*extension)) return fail("无法识别文件类型");
    auto lowered = ascii_lower(*extension);
    if (std::find(MEDIA_EXTENSIONS.begin(), MEDIA_EXTENSIONS.end(), lowered) == MEDIA_EXTENSIONS.end())
        return fail(fmt::format("不支持的背景文件类型：.{}", lowered));
    ORVEL_CHECK(create_data_dir(data_dir));

    ORVEL_TRY(staged, stage(data_dir / (std::string(STORED_PREFIX) + lowered), "复制文件失败"));
    auto copied = staged.append_from(source);
    if (!copied) return fail(fmt::format("复制文件失败: {}", copied.error().message));
    return put_in_place(data_dir, staged, "复制文件失败");
}

Result<std::string> save_image(const fs::path& data_dir, std::string_view base64_data, std::string_view file_name) {
    auto canonical = check_canonical_base64(base64_data);
    if (!canonical) return fail(fmt::format("解码图片失败: {}", canonical.error().message));
    auto bytes = digest::base64_decode(base64_data);
    if (!bytes) return fail(fmt::format("解码图片失败: {}", bytes.error().message));
    ORVEL_CHECK(create_data_dir(data_dir));

    // The extension keeps its case and is not checked against the media list, but it becomes part of
    // a file name: anything that is not a plain name falls back to png.
    // The name the page sent may hold folders; only its last component counts.
    const auto last = files::last_component(fs::path(std::string(file_name)));
    auto extension = last ? extension_of(last->string()) : std::nullopt;
    std::string name = std::string(STORED_PREFIX) + "png";
    if (extension && !extension->empty() && is_valid_utf8(*extension) &&
        files::is_plain_name(std::string(STORED_PREFIX) + *extension))
        name = std::string(STORED_PREFIX) + *extension;

    ORVEL_TRY(staged, stage(data_dir / name, "写入图片失败"));
    auto written = staged.write(*bytes);
    if (!written) return fail(fmt::format("写入图片失败: {}", written.error().message));
    return put_in_place(data_dir, staged, "写入图片失败");
}

Result<void> remove_image(const fs::path& data_dir, const std::string& path) {
    fs::path file(path);
    if (!file.filename().string().starts_with(STORED_PREFIX)) return {};
    if (files::components(file.parent_path()) != files::components(data_dir)) return {};
    std::error_code ec;
    auto status = fs::symlink_status(file, ec);
    if (ec || !fs::exists(status)) return {};
    if (fs::is_directory(status))
        return fail(fmt::format("删除图片失败: {}", std::make_error_code(std::errc::is_a_directory).message()));
    fs::remove(file, ec);
    if (ec) return fail(fmt::format("删除图片失败: {}", ec.message()));
    return {};
}

}  // namespace background

}  // namespace orvel
