#include "core/command_table.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "platform/runtime.h"

namespace orvel {

const std::array<std::string_view, 73> COMMAND_NAMES = {
    "touchbar_set_progress",   "touchbar_update_active_items",
    "get_versions",            "get_local_versions",
    "download_game",           "launch_game",
    "open_folder",             "open_crash_log_file",
    "parse_crash_report",      "get_fabric_versions",
    "get_forge_versions",      "get_neoforge_versions",
    "get_config",              "save_config",
    "get_app_version",         "mark_changelog_seen",
    "get_unmoved_folder",
    "check_for_updates",       "self_update_prepare",
    "self_update_apply",       "get_java_paths",
    "get_required_java",       "start_device_auth",
    "poll_device_auth",        "check_auth_status",
    "logout",                  "cancel_download",
    "search_mods",             "check_mod_support",
    "install_mod",             "search_resource_packs",
    "install_resource_pack",   "search_shader_packs",
    "install_shader_pack",     "open_url",
    "rename_version",          "delete_version",
    "get_taken_version_names",
    "list_mods",               "toggle_mod",
    "delete_mod",              "open_mods_folder",
    "get_offline_uuid",        "inspect_modpack",
    "install_modpack",         "terracotta_start",
    "terracotta_status",       "terracotta_host",
    "terracotta_join",         "terracotta_stop",
    "terracotta_back",         "is_game_running",
    "terracotta_nodes_status", "ai_chat",
    "ai_execute_file_ops",     "list_ai_models",
    "save_background_image",   "import_background_media",
    "remove_background_image", "download_file",
    "plugin_open_dir",         "plugin_delete",
    "plugin_set_enabled",      "plugin_emit_event",
    "plugin_ui_event",         "plugin_page_injects",
    "plugin_ui_tree",          "plugin_list",
    "music_remove_song",       "music_delete_playlist",
    "music_list",              "music_import_folder",
    "music_import_paths",
};

namespace {

// Answered inside the dispatcher on the main thread: a constant, an atomic load, or one short call
// into the plugin registry. Everything else runs as a runtime task: plugin_open_dir among them, since
// the system opener may wait on the desktop, and plugin_delete, which waits for a scan in progress.
constexpr std::array<std::string_view, 3> MAIN_THREAD_COMMANDS = {"get_app_version", "is_game_running",
                                                                  "plugin_set_enabled"};

// A programming error: uncaught, it ends the start with its text.
[[noreturn]] void misregistered(std::string_view name, const char* why) {
    throw std::logic_error(fmt::format("command table: {} {}", name, why));
}

tl::unexpected<Error> not_found(const std::string& name) { return fail(fmt::format("Command {} not found", name)); }

// Runs one handler and turns anything it throws into its one answer.
Result<Json> run_handler(const Handler& handler, const std::string& name, const Json& args, CommandContext& context) {
    try {
        const Args decoded(name, args);
        ORVEL_CHECK(decoded.check_no_nul());
        return handler(context, decoded);
    } catch (const std::exception& e) {
        return fail(fmt::format("命令 {} 执行失败: {}", name, e.what()));
    } catch (...) {
        return fail(fmt::format("命令 {} 执行失败: 未知错误", name));
    }
}

// Starts one deferred handler; whatever happens, `reply` is called exactly once.
void run_deferred(const DeferredHandler& handler, const std::string& name, const Json& args, CommandContext& context,
                  std::function<void(Result<Json>)> reply) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto shared_reply = std::make_shared<std::function<void(Result<Json>)>>(std::move(reply));
    Answer once = [answered, shared_reply](Result<Json> result) {
        if (!answered->exchange(true)) (*shared_reply)(std::move(result));
    };
    try {
        const Args decoded(name, args);
        if (auto clean = decoded.check_no_nul(); !clean) return once(tl::unexpected(clean.error()));
        handler(context, decoded, once);
    } catch (const std::exception& e) {
        once(fail(fmt::format("命令 {} 执行失败: {}", name, e.what())));
    } catch (...) {
        once(fail(fmt::format("命令 {} 执行失败: 未知错误", name)));
    }
}

}  // namespace

std::optional<RunOn> command_run_on(std::string_view name) {
    if (std::find(COMMAND_NAMES.begin(), COMMAND_NAMES.end(), name) == COMMAND_NAMES.end()) return std::nullopt;
    if (std::find(MAIN_THREAD_COMMANDS.begin(), MAIN_THREAD_COMMANDS.end(), name) != MAIN_THREAD_COMMANDS.end())
        return RunOn::main;
    return RunOn::task;
}

// ---- the table ----

void CommandTable::add(std::string_view name, RunOn run_on, Handler handler) {
    auto expected_run = command_run_on(name);
    if (!expected_run) misregistered(name, "is not a page command");
    if (*expected_run != run_on) misregistered(name, "is registered with the wrong run mode");
    if (!handler) misregistered(name, "has no handler");
    if (!entries_.emplace(std::string(name), Entry{run_on, std::move(handler), nullptr}).second)
        misregistered(name, "is registered twice");
}

void CommandTable::add_deferred(std::string_view name, DeferredHandler handler) {
    auto expected_run = command_run_on(name);
    if (!expected_run) misregistered(name, "is not a page command");
    if (*expected_run != RunOn::task) misregistered(name, "is answered on the main thread and cannot be deferred");
    if (!handler) misregistered(name, "has no handler");
    if (!entries_.emplace(std::string(name), Entry{RunOn::task, nullptr, std::move(handler)}).second)
        misregistered(name, "is registered twice");
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::registered() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
}

void invoke(const CommandTable& table, const std::string& name, const Json& args, CommandContext& context,
            std::function<void(Result<Json>)> reply) {
    const CommandTable::Entry* entry = table.find(name);
    if (entry == nullptr) {
        reply(not_found(name));
        return;
    }
    if (entry->run_on == RunOn::main) {
        reply(run_handler(entry->handler, name, args, context));
        return;
    }
    if (entry->deferred) {
        runtime::spawn([handler = entry->deferred, name, args, &context, reply = std::move(reply)]() mutable {
            run_deferred(handler, name, args, context, std::move(reply));
        });
        return;
    }
    // The task owns copies of everything but the context, which lives as long as the process.
    runtime::spawn([handler = entry->handler, name, args, &context, reply = std::move(reply)] {
        reply(run_handler(handler, name, args, context));
    });
}

Result<Json> dispatch(const CommandTable& table, const std::string& name, const Json& args, CommandContext& context) {
    const CommandTable::Entry* entry = table.find(name);
    if (entry == nullptr) return not_found(name);
    if (!entry->deferred) return run_handler(entry->handler, name, args, context);
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    auto future = answer->get_future();
    run_deferred(entry->deferred, name, args, context, [answer](Result<Json> r) { answer->set_value(std::move(r)); });
    return future.get();
}

}  // namespace orvel
