#include "plugins/commands.h"

#include <atomic>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/core_commands.h"
#include "plugins/info.h"
#include "plugins/loader.h"
#include "plugins/tasks.h"
#include "tezli/ui_json.h"

namespace orvel::plugins {

namespace {

using State = std::shared_ptr<PluginRegistryState>;

tl::unexpected<Error> unknown(const std::string& id) { return fail(fmt::format("插件 {} 不存在", id)); }

// What the plugin owns on disk goes; the plugin folder that single files share never does.
Result<void> delete_files(const PluginEntry& entry, const fs::path& root) {
    std::error_code ec;
    if (entry.form == PluginForm::single_file) {
        fs::remove(entry.source, ec);
        if (ec) return fail(fmt::format("删除插件脚本失败: {}", ec.message()));
        return {};
    }
    if (fs::exists(fs::symlink_status(entry.path, ec))) {
        fs::remove_all(entry.path, ec);  // a linked plugin folder loses the link, never what it points to
        if (ec) return fail(fmt::format("删除插件目录失败: {}", ec.message()));
    }
    const fs::path archive = entry.form == PluginForm::zipped ? entry.source : root / (entry.id + ".tplugin");
    if (!archive.empty() && fs::exists(fs::symlink_status(archive, ec))) {
        fs::remove(archive, ec);
        if (ec) return fail(fmt::format("删除插件包失败: {}", ec.message()));
    }
    return {};
}

// The global event in every enabled plugin. They run side by side, so a listener that sleeps or runs
// long in one plugin holds up none of the others; the notifications still come in registry order.
void emit_to_all(const State& state, const std::string& event, Answer answer) {
    std::vector<PluginEntry> targets;
    for (auto& entry : state->entries())
        if (entry.enabled) targets.push_back(std::move(entry));
    if (targets.empty()) {
        answer(Json{{"notify", Json::array()}});
        return;
    }
    struct Gather {
        std::mutex mutex;  // guards parts
        std::vector<std::vector<tezli::Notify>> parts;
        std::atomic<std::size_t> left;
        Answer answer;
    };
    auto gather = std::make_shared<Gather>();
    gather->parts.resize(targets.size());
    gather->left = targets.size();
    gather->answer = std::move(answer);
    const tezli::ListenerTarget target{tezli::ListenerTarget::Kind::GlobalEvent, event};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        dispatch_event(targets[i].runtime, state->host(), target, event, [gather, i](DispatchResult result) {
            {
                std::lock_guard lock(gather->mutex);
                gather->parts[i] = std::move(result.notes);
            }
            if (gather->left.fetch_sub(1) != 1) return;
            std::vector<tezli::Notify> all;
            {
                std::lock_guard lock(gather->mutex);
                for (auto& part : gather->parts) all.insert(all.end(), part.begin(), part.end());
            }
            gather->answer(Json{{"notify", tezli::notifications_to_json(all)}});
        });
    }
}

}  // namespace

void register_plugin_commands(CommandTable& table, State state) {
    table.add("plugin_list", RunOn::task, [state](CommandContext& ctx, const Args&) -> Result<Json> {
        // What this scan could not load goes to the page before the list does, so the plugin centre
        // shows a refused plugin with its reason; an empty list clears what an earlier scan showed.
        const auto failures = scan_plugins(*state);
        ctx.events.emit("plugin-load-failures", Json{{"failures", load_failures_json(failures)}});
        return plugin_info_list(*state);
    });

    table.add("plugin_ui_tree", RunOn::task, [state](CommandContext&, const Args& a) -> Result<Json> {
        ORVEL_TRY(id, a.text("id"));
        auto tree = plugin_tree_of(*state, id);
        if (!tree) return unknown(id);
        return std::move(*tree);
    });

    table.add("plugin_page_injects", RunOn::task, [state](CommandContext&, const Args& a) -> Result<Json> {
        ORVEL_TRY(page, a.text("page"));
        return page_inject_groups(*state, page);
    });

    table.add_deferred("plugin_ui_event", [state](CommandContext&, const Args& a, Answer answer) {
        auto id = a.text("id");
        auto control = a.text("control");
        auto event = a.text("event");
        if (!id) return answer(tl::unexpected(id.error()));
        if (!control) return answer(tl::unexpected(control.error()));
        if (!event) return answer(tl::unexpected(event.error()));
        // The entry is copied and the registry let go before any listener runs.
        auto entry = state->find(*id);
        if (!entry) return answer(unknown(*id));
        const tezli::ListenerTarget target{tezli::ListenerTarget::Kind::ControlEvent, *control};
        dispatch_event(entry->runtime, state->host(), target, *event, [answer](DispatchResult result) {
            answer(Json{{"notify", tezli::notifications_to_json(result.notes)}, {"tree", std::move(result.tree)}});
        });
    });

    table.add_deferred("plugin_emit_event", [state](CommandContext&, const Args& a, Answer answer) {
        auto event = a.text("event");
        if (!event) return answer(tl::unexpected(event.error()));
        emit_to_all(state, *event, std::move(answer));
    });

    table.add("plugin_set_enabled", RunOn::main, [state](CommandContext&, const Args& a) -> Result<Json> {
        ORVEL_TRY(id, a.text("id"));
        ORVEL_TRY(enabled, a.boolean("enabled"));
        const bool found = state->with([&](PluginRegistry& registry) {
            auto it = registry.find(id);
            if (it == registry.end()) return false;
            it->second.enabled = enabled;
            return true;
        });
        if (!found) return unknown(id);
        return Json(nullptr);
    });

    table.add("plugin_open_dir", RunOn::task, [state](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(id, a.text("id"));
        auto entry = state->find(id);
        if (!entry) return unknown(id);
        // Within the same limit as any other opening: a desktop portal that never answers must not
        // hold the command (or, before, the window) for ever.
        auto opened = open_within_limit(ctx, entry->path.string());
        if (!opened) return fail(fmt::format("打开插件目录失败: {}", opened.error().message));
        return Json(nullptr);
    });

    table.add("plugin_delete", RunOn::task, [state](CommandContext&, const Args& a) -> Result<Json> {
        ORVEL_TRY(id, a.text("id"));
        // Never while a scan runs: a scan that listed the plugin before its files went would register
        // it again after the deletion. Hence a task: the wait for a scan must not hold the window.
        std::lock_guard scanning(state->scan_mutex);
        // Gone from the registry first, its tasks stopped; a removal that fails afterwards is told,
        // and the next scan loads whatever is left.
        auto entry = state->remove(id);
        if (!entry) return unknown(id);
        ORVEL_CHECK(delete_files(*entry, state->root()));
        return Json(nullptr);
    });
}

}  // namespace orvel::plugins
