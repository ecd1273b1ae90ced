#include "updater/apply_plan.h"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/json.h"
#include "platform/safe_path.h"

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

constexpr const char* PLAN_FILE = "plan.json";

Result<ApplyPlan> plan_from_text(std::string_view text) {
    ORVEL_TRY(doc, parse_json_record(text, DuplicateKeys::top_level));
    ApplyPlan plan;
    ORVEL_TRY(version, record_text(doc, "version"));
    ORVEL_TRY(target, record_text(doc, "target"));
    ORVEL_TRY(staged, record_text(doc, "staged"));
    ORVEL_TRY(workdir, record_text(doc, "workdir"));
    if (!doc.contains("created_at")) return missing_field("created_at");
    const Json& created = doc["created_at"];
    if (!created.is_number_unsigned() && !(created.is_number_integer() && created.get<std::int64_t>() >= 0))
        return wrong_field_type("created_at", "a non-negative integer");
    plan.version = std::move(version);
    plan.target = std::move(target);
    plan.staged = std::move(staged);
    plan.workdir = std::move(workdir);
    plan.created_at = created.get<std::uint64_t>();
    return plan;
}

// The path with links and "." / ".." resolved as far as it exists.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : out;
}

bool strictly_inside(const fs::path& root, const fs::path& path) {
    return files::is_within(root, path) && resolved(root) != resolved(path);
}

}  // namespace

Result<void> ApplyPlan::save(const fs::path& folder) const {
    Json doc = Json::object();
    doc["version"] = version;
    doc["target"] = target.string();
    doc["staged"] = staged.string();
    doc["workdir"] = workdir.string();
    doc["created_at"] = created_at;
    std::string text;
    try {
        text = doc.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    auto written = files::write_atomic(folder / PLAN_FILE, text);
    if (!written) return fail(fmt::format("写入更新计划失败: {}", written.error().message));
    return {};
}

Result<ApplyPlan> ApplyPlan::load_for(const UpdateSite& site, std::string_view version) {
    constexpr const char* NOTHING_STAGED = "没有找到待安装的更新，请重新下载";
    // An empty cleaned text names `updates` itself, which holds no plan of any version.
    if (safe_version(version).empty()) return fail(NOTHING_STAGED);
    auto text = files::read_text(site.workdir_for(version) / PLAN_FILE);
    if (!text) return fail(NOTHING_STAGED);
    auto read = plan_from_text(*text);
    if (!read) return fail(fmt::format("更新计划已损坏: {}", read.error().message));
    ApplyPlan plan = std::move(*read);

    if (plan.version != version) return fail("更新计划与当前版本不匹配，请重新下载");
    std::error_code ec;
    if (!strictly_inside(plan.workdir, plan.staged) || !fs::is_directory(plan.staged, ec))
        return fail("更新文件已不存在，请重新下载");
    ORVEL_TRY(target, site.resolve_target());
    if (resolved(target) != resolved(plan.target)) return fail("安装位置发生变化，请重新下载");
    if (!strictly_inside(site.updates_root(), plan.workdir)) return fail("更新路径异常，请重新下载");

    plan.target = resolved(target);
    plan.staged = resolved(plan.staged);
    plan.workdir = resolved(plan.workdir);
    return plan;
}

std::uint64_t now_secs() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace orvel::updater
