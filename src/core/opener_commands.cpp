#include <future>
#include <memory>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/core_commands.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/url.h"

namespace orvel {

namespace fs = std::filesystem;

namespace {

// The page hands over addresses it shows to the user (sign-in page, update downloads, links). Only
// web and mail addresses go to the system opener: a file: or custom-scheme address would start
// whatever local program claims it. The reason is short; it follows "打开网页失败: ".
Result<void> check_web_address(std::string_view address) {
    for (char ch : address) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return fail("地址含有控制字符");
    }
    const auto written = url::scheme_of(address);
    if (!written) return fail("不是网页地址");
    const auto scheme = ascii_lower(*written);
    const auto rest = address.substr(written->size() + 1);
    if (scheme == "mailto") return {};
    if (scheme != "http" && scheme != "https") return fail(fmt::format("不支持打开 {} 地址", scheme));
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
        return fail("网页地址缺少主机名");
    return {};
}

}  // namespace

// The opener may wait on the desktop (a portal, a handler that does not answer); the command answers
// within the limit instead of holding a worker, and the late call finishes on the blocking pool.
Result<void> open_within_limit(CommandContext& ctx, std::string target) {
    auto outcome = std::make_shared<std::promise<Result<void>>>();
    auto done = outcome->get_future();
    runtime::spawn_blocking([outcome, opener = &ctx.opener, target = std::move(target)] {
        outcome->set_value(opener->open(target));
    });
    auto limit = ctx.timings.core.opener_limit;
    if (done.wait_for(limit) != std::future_status::ready)
        return fail(fmt::format("系统打开方式在 {} 毫秒内没有响应", limit.count()));
    return done.get();
}

void register_opener_commands(CommandTable& table) {
    table.add("open_folder", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        // An absolute path, so a relative folder name with a colon is never taken for an address;
        // an empty configured folder is the working folder.
        fs::path configured = ctx.game_dir();
        std::error_code ec;
        fs::path folder = configured.empty() ? fs::current_path(ec) : fs::absolute(configured, ec);
        if (ec) return fail(ec.message());
        if (!fs::exists(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec) return fail(ec.message());
        }
        ORVEL_CHECK(open_within_limit(ctx, folder.string()));
        return Json(nullptr);
    });

    table.add("open_url", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(url, a.text("url"));
        auto checked = check_web_address(url);
        if (!checked) return fail(fmt::format("打开网页失败: {}", checked.error().message));
        auto opened = open_within_limit(ctx, url);
        if (!opened) return fail(fmt::format("打开网页失败: {}", opened.error().message));
        return Json(nullptr);
    });
}

}  // namespace orvel
