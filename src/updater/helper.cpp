#include "updater/helper.h"

#include <fstream>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

// Every argument is quoted wherever it is used, so paths with spaces are safe. The backup is taken
// by a rename inside the installation's own folder; the copy keeps modes, times and links (-PpR).
constexpr const char* SCRIPT = R"SH(#!/bin/sh
# Orvel Launcher's update helper: replaces the installed folder once the launcher has quit.
set -u
PID="$1"
TARGET="$2"
STAGED="$3"
LOG="$4"
WORK="$5"
BACKUP="$TARGET.bak"

log() {
  printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >>"$LOG" 2>/dev/null || :
}

log "helper start pid=$PID"
log "  target=$TARGET"
log "  staged=$STAGED"

i=0
while kill -0 "$PID" 2>/dev/null && [ "$i" -lt @POLLS@ ]; do
  sleep @POLL@
  i=$((i + 1))
done
log "main process exited (waited $i ticks)"

# A backup left over that cannot be removed would take the installed folder inside itself.
rm -rf "$BACKUP" 2>/dev/null
if [ -e "$BACKUP" ] || [ -L "$BACKUP" ] || ! mv "$TARGET" "$BACKUP" 2>>"$LOG"; then
  log "FAIL: 无法备份旧版本（可能无写入权限）"
  exit 10
fi

if cp -PpR "$STAGED" "$TARGET" 2>>"$LOG"; then
  rm -rf "$BACKUP" 2>/dev/null
  log "OK: replaced"
else
  log "FAIL: 写入新版本失败，已回滚"
  rm -rf "$TARGET" 2>/dev/null
  mv "$BACKUP" "$TARGET" 2>>"$LOG"
fi

# Whatever the copy gave, the launcher now in place starts again, in a session of its own.
cd /
if command -v setsid >/dev/null 2>&1; then
  setsid "$TARGET/orvel-launcher" </dev/null >>"$LOG" 2>&1 &
else
  "$TARGET/orvel-launcher" </dev/null >>"$LOG" 2>&1 &
fi
log "launched"

rm -rf "$WORK" 2>/dev/null
log "helper done"
)SH";

std::string seconds_text(std::chrono::milliseconds duration) {
    return fmt::format("{}.{:03}", duration.count() / 1000, duration.count() % 1000);
}

}  // namespace

std::string helper_script(const UpdateTimings& timings) {
    const auto poll = std::max(timings.helper_poll, std::chrono::milliseconds(1));
    const auto polls = std::max<long long>(1, timings.helper_wait / poll);
    std::string text = replace_all(SCRIPT, "@POLLS@", std::to_string(polls));
    return replace_all(std::move(text), "@POLL@", seconds_text(poll));
}

Result<std::unique_ptr<process::Child>> spawn_helper(const UpdateSite& site, const ApplyPlan& plan, int launcher_pid,
                                                     const UpdateTimings& timings) {
    std::error_code ec;
    fs::create_directories(site.updates_root(), ec);
    if (ec) return fail(fmt::format("创建更新目录失败: {}", ec.message()));
    const fs::path script = site.helper_script_path();
    if (auto written = files::write_atomic(script, helper_script(timings), 0755); !written)
        return fail(fmt::format("写入更新脚本失败: {}", written.error().message));
    fs::permissions(script, fs::perms(0755), fs::perm_options::replace, ec);
    if (ec) return fail(fmt::format("设置脚本权限失败: {}", ec.message()));
    { std::ofstream emptied(site.helper_log_path(), std::ios::binary | std::ios::trunc); }  // failure ignored

    process::SpawnOptions options;
    options.working_dir = "/";
    options.discard_output = true;
    options.null_stdin = true;
    options.new_session = true;
    auto child = process::spawn({"/bin/sh", script.string(), std::to_string(launcher_pid), plan.target.string(),
                                 plan.staged.string(), site.helper_log_path().string(), plan.workdir.string()},
                                options);
    if (!child) return fail(fmt::format("启动更新进程失败: {}", child.error().message));
    return std::move(*child);
}

Result<std::unique_ptr<process::Child>> start_apply(const UpdateSite& site, std::string_view version, int launcher_pid,
                                                    const UpdateTimings& timings) {
    ORVEL_TRY(plan, ApplyPlan::load_for(site, safe_version(version)));
    return spawn_helper(site, plan, launcher_pid, timings);
}

}  // namespace orvel::updater
