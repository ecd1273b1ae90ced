#pragma once
// Applying an update: the installed folder is replaced only after the launcher has quit, when nothing
// holds its files any more, by a small POSIX shell script, the update helper, started in a session of
// its own. It copies the staged folder beside the installed one, moves the installed folder aside and
// the copy into its place (putting the old one back when that fails, so a launcher that starts is
// always there), starts the installed executable again and removes the version's work folder,
// logging each step to last-apply.log.
#include <memory>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"
#include "platform/timings.h"
#include "updater/apply_plan.h"
#include "updater/workspace.h"

namespace orvel::updater {

// The script's text; its waits for the launcher come from `timings`. It takes five arguments: the
// launcher's process id, the installed folder, the staged folder, the log and the work folder.
std::string helper_script(const UpdateTimings& timings);

// Writes apply.sh into `updates`, empties the log, records the plan's version as the apply under way
// (apply_record.h) and starts `/bin/sh apply.sh ...` for a plan that load_for has checked, with no
// standard streams and in a new session, waiting on `launcher_pid`. Failures: "创建更新目录失败: {}",
// "写入更新脚本失败: {}", "设置脚本权限失败: {}", "写入更新记录失败: {}", "启动更新进程失败: {}".
// The handle answered is only for callers that want to wait for the helper (tests); dropping it
// neither stops nor waits for it.
Result<std::unique_ptr<process::Child>> spawn_helper(const UpdateSite& site, const ApplyPlan& plan, int launcher_pid,
                                                     const UpdateTimings& timings);

// The work of self_update_apply before the launcher quits: the plan of `version`, cleaned the way
// preparing cleaned it, checked again, then the helper started.
Result<std::unique_ptr<process::Child>> start_apply(const UpdateSite& site, std::string_view version, int launcher_pid,
                                                    const UpdateTimings& timings);

}  // namespace orvel::updater
