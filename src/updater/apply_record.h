#pragma once
// What the launcher remembers of its last apply, in last-apply.json beside the helper's log: the
// version it handed to the helper and, once a later start has read the helper's failure line, that
// line. The log's line is handed to the page only once, but the record stays, so a version whose apply
// failed is not applied again on its own at every start: the page shows the failure instead and waits
// for the player. A newer version than the failed one, or a launcher that already is that version,
// ends the record; so does the next apply, which starts a record of its own.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "updater/workspace.h"

namespace orvel::updater {

struct ApplyRecord {
    std::string version;                 // the cleaned version text, as the plan holds it
    std::optional<std::string> failure;  // the helper's failure line, once a start has read it
};

// Writes the record (a small JSON object, replacing an earlier one). Failure: "写入更新记录失败: {}".
Result<void> save_apply_record(const UpdateSite& site, const ApplyRecord& record);
// The record, or none when it is missing or unreadable.
std::optional<ApplyRecord> load_apply_record(const UpdateSite& site);

// At a check: `last_error` (the helper's failure line just taken from its log) goes into the record of
// the apply it belongs to; a record that a newer `latest`, or this launcher's own version, has left
// behind is removed. Answers the failed apply of `latest`, if the record holds one.
std::optional<ApplyRecord> failed_apply_of(const UpdateSite& site, std::string_view latest,
                                           const std::optional<std::string>& last_error);

}  // namespace orvel::updater
