#include "updater/apply_record.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/json.h"
#include "updater/current_version.h"
#include "updater/update_check.h"

namespace orvel::updater {

namespace fs = std::filesystem;

Result<void> save_apply_record(const UpdateSite& site, const ApplyRecord& record) {
    Json doc = Json::object();
    doc["version"] = record.version;
    doc["failure"] = json_or_null(record.failure);
    std::error_code ec;
    fs::create_directories(site.updates_root(), ec);
    if (ec) return fail(fmt::format("写入更新记录失败: {}", ec.message()));
    auto written = files::write_atomic(site.apply_record_path(), dump_pretty(doc));
    if (!written) return fail(fmt::format("写入更新记录失败: {}", written.error().message));
    return {};
}

std::optional<ApplyRecord> load_apply_record(const UpdateSite& site) {
    auto text = files::read_text(site.apply_record_path());
    if (!text) return std::nullopt;
    auto doc = parse_json(*text);
    if (!doc) return std::nullopt;
    auto version = optional_text(*doc, "version", EmptyText::as_none);
    if (!version) return std::nullopt;
    return ApplyRecord{std::move(*version), optional_text(*doc, "failure", EmptyText::as_none)};
}

std::optional<ApplyRecord> failed_apply_of(const UpdateSite& site, std::string_view latest,
                                           const std::optional<std::string>& last_error) {
    auto record = load_apply_record(site);
    if (!record) return std::nullopt;
    if (last_error) {
        record->failure = last_error;
        // Unsaved, the failure is still shown now; only the next start would try the version again.
        (void)save_apply_record(site, *record);
    }
    const bool outgrown = compare_launcher_versions(record->version, CURRENT_VERSION) <= 0;
    const bool superseded =
        safe_version(latest) != record->version && compare_launcher_versions(latest, record->version) > 0;
    if (outgrown || superseded) {
        std::error_code ignored;
        fs::remove(site.apply_record_path(), ignored);
        return std::nullopt;
    }
    if (!record->failure || safe_version(latest) != record->version) return std::nullopt;
    return record;
}

}  // namespace orvel::updater
