#include "updater/helper.h"

#include <fstream>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"
#include "updater/apply_record.h"

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

// Every argument is quoted wherever it is used, so paths with spaces are safe. The new folder is
// copied beside the installed one (keeping modes, times and links: -PpR) and swapped in by two
// renames in the installation's own folder, so a launcher that starts is in place at every moment
// but between those renames, and a copy that fails never touches the installed folder.
constexpr const char* SCRIPT = R"SH(#!/bin/sh
# Orvel Launcher's update helper: replaces the installed folder once the launcher has quit.
set -u
# The system's own tools only, whatever search path the launcher was started with.
PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
PID="$1"
TARGET="$2"
STAGED="$3"
LOG="$4"
WORK="$5"
BACKUP="$TARGET.bak"
# The copy's folder has a name of the helper's own and carries a marker while it is being filled:
# only a folder with the marker is ever removed as a leftover, so a player's own folder beside the
# installation is never touched.
FRESH="$TARGET.orvel-update-new"
FRESH_MARK="$FRESH/.orvel-update-copy"
START="$TARGET"

log() {
  printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >>"$LOG" 2>/dev/null || :
}

present() {
  [ -e "$1" ] || [ -L "$1" ]
}

# What the copy gave is only put in place when it is a whole installation.
copied() {
  cp -PpR "$STAGED/." "$FRESH" 2>>"$LOG" && [ -f "$FRESH/orvel-launcher" ] && [ -x "$FRESH/orvel-launcher" ] &&
    [ -f "$FRESH/.orvel-install" ] && rm -f "$FRESH_MARK" 2>>"$LOG" && ! present "$FRESH_MARK"
}

# A folder the helper made (not a link to one) and marked.
ours() {
  [ -d "$1" ] && [ ! -L "$1" ] && [ -f "$1/.orvel-update-copy" ]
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

# The new folder is copied beside the installed one, which stays in place for the whole copy; two
# renames then swap them. Leftovers of an earlier run that cannot be removed would take a folder
# inside themselves, and a folder beside the installation that cannot be made means no backup either.
rm -rf "$BACKUP" 2>/dev/null
if ours "$FRESH"; then
  rm -rf "$FRESH" 2>/dev/null
fi
if present "$BACKUP" || present "$FRESH" || ! mkdir "$FRESH" 2>>"$LOG"; then
  log "FAIL: 无法备份旧版本（可能无写入权限）"
  exit 10
fi
if ! : >"$FRESH_MARK" 2>>"$LOG"; then
  rmdir "$FRESH" 2>/dev/null
  log "FAIL: 无法备份旧版本（可能无写入权限）"
  exit 10
fi

if ! copied; then
  log "FAIL: 写入新版本失败，已回滚"
  rm -rf "$FRESH" 2>/dev/null
elif ! mv "$TARGET" "$BACKUP" 2>>"$LOG"; then
  rm -rf "$FRESH" 2>/dev/null
  log "FAIL: 无法备份旧版本（可能无写入权限）"
  exit 10
elif ! present "$TARGET" && mv "$FRESH" "$TARGET" 2>>"$LOG"; then
  rm -rf "$BACKUP" 2>/dev/null
  log "OK: replaced"
else
  log "FAIL: 写入新版本失败，已回滚"
  rm -rf "$FRESH" 2>/dev/null
  if present "$TARGET" || ! mv "$BACKUP" "$TARGET" 2>>"$LOG"; then
    log "FAIL: 无法恢复旧版本，旧版本保留在 $BACKUP"
    START="$BACKUP"
  fi
fi

# Whatever the copy gave, the launcher now in place starts again, in a session of its own; its
# output is its own, not the helper's log.
cd /
if command -v setsid >/dev/null 2>&1; then
  setsid "$START/orvel-launcher" </dev/null >/dev/null 2>&1 &
else
  "$START/orvel-launcher" </dev/null >/dev/null 2>&1 &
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
    // Without the record a failure of this helper would be forgotten once the page has shown it, and
    // the same version applied again at every start: nothing starts that could not be remembered.
    ORVEL_CHECK(save_apply_record(site, ApplyRecord{plan.version, std::nullopt}));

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
