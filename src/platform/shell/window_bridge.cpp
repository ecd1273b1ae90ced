#include "platform/shell/window_bridge.h"

#include <filesystem>

#include <fmt/format.h>
#include <glib.h>

namespace orvel::shell {
namespace {

Result<std::string> opt_text(const Json& args, const char* key) {
    if (!args.contains(key) || args.at(key).is_null()) return std::string();
    if (!args.at(key).is_string()) return fail(fmt::format("参数 `{}` 应为文本", key));
    return args.at(key).get<std::string>();
}

Result<std::string> need_text(const Json& args, const char* key) {
    if (!args.contains(key)) return fail(fmt::format("缺少参数 `{}`", key));
    return opt_text(args, key);
}

Result<bool> opt_flag(const Json& args, const char* key) {
    if (!args.contains(key) || args.at(key).is_null()) return false;
    if (!args.at(key).is_boolean()) return fail(fmt::format("参数 `{}` 应为布尔值", key));
    return args.at(key).get<bool>();
}

Result<std::vector<FileFilter>> filters_of(const Json& args) {
    std::vector<FileFilter> out;
    if (!args.contains("filters") || args.at("filters").is_null()) return out;
    const Json& list = args.at("filters");
    if (!list.is_array()) return fail("参数 `filters` 应为列表");
    for (const Json& f : list) {
        if (!f.is_object()) return fail("参数 `filters` 应为列表");
        FileFilter filter;
        ORVEL_TRY(name, opt_text(f, "name"));
        filter.name = name;
        if (f.contains("extensions")) {
            if (!f.at("extensions").is_array()) return fail("参数 `extensions` 应为文本列表");
            for (const Json& e : f.at("extensions")) {
                if (!e.is_string()) return fail("参数 `extensions` 应为文本列表");
                filter.extensions.push_back(e.get<std::string>());
            }
        }
        out.push_back(std::move(filter));
    }
    return out;
}

Result<double> opt_number(const Json& args, const char* key) {
    if (!args.contains(key) || args.at(key).is_null()) return 0.0;
    if (!args.at(key).is_number()) return fail(fmt::format("参数 `{}` 应为数字", key));
    return args.at(key).get<double>();
}

Result<std::vector<std::string>> need_texts(const Json& args, const char* key) {
    if (!args.contains(key)) return fail(fmt::format("缺少参数 `{}`", key));
    const Json& list = args.at(key);
    if (!list.is_array()) return fail(fmt::format("参数 `{}` 应为文本列表", key));
    std::vector<std::string> out;
    for (const Json& item : list) {
        if (!item.is_string()) return fail(fmt::format("参数 `{}` 应为文本列表", key));
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Moves a decoded argument into its field.
template <class T>
Result<void> read(Result<T> value, T& field) {
    if (!value) return tl::unexpected(value.error());
    field = std::move(*value);
    return {};
}

}  // namespace

Result<ParsedWindowRequest> parse_window_request(const Json& message) {
    if (!message.is_object() || !message.contains("cmd") || !message.at("cmd").is_string())
        return fail("窗口请求无效: 缺少 `cmd`");
    const std::string cmd = message.at("cmd").get<std::string>();
    const Json args = message.contains("args") && message.at("args").is_object() ? message.at("args") : Json::object();
    // As the back end's commands do: a path, a title or a text with a NUL in it would be cut there.
    if (auto key = member_holding_nul(args))
        return fail(fmt::format("窗口请求 {} 的参数 `{}` 无效: 文本中含有 NUL 字符", cmd, *key));

    if (cmd == "close") return ParsedWindowRequest{CloseWindow{}, "window:close"};
    if (cmd == "start_dragging") return ParsedWindowRequest{StartDragging{}, "window:start_dragging"};
    if (cmd == "open_dialog") {
        OpenDialogOptions o;
        ORVEL_CHECK(read(opt_text(args, "title"), o.title));
        ORVEL_CHECK(read(opt_flag(args, "directory"), o.directory));
        ORVEL_CHECK(read(opt_flag(args, "multiple"), o.multiple));
        ORVEL_CHECK(read(opt_text(args, "defaultPath"), o.default_path));
        ORVEL_CHECK(read(filters_of(args), o.filters));
        return ParsedWindowRequest{o, "dialog:open"};
    }
    if (cmd == "save_dialog") {
        SaveDialogOptions o;
        ORVEL_CHECK(read(opt_text(args, "title"), o.title));
        ORVEL_CHECK(read(opt_text(args, "defaultPath"), o.default_path));
        ORVEL_CHECK(read(filters_of(args), o.filters));
        return ParsedWindowRequest{o, "dialog:save"};
    }
    if (cmd == "message_dialog") {
        MessageDialogOptions o;
        std::string kind;
        ORVEL_CHECK(read(opt_text(args, "title"), o.title));
        ORVEL_CHECK(read(need_text(args, "message"), o.message));
        ORVEL_CHECK(read(opt_text(args, "kind"), kind));
        ORVEL_CHECK(read(opt_flag(args, "ask"), o.ask));
        if (kind.empty() || kind == "info") o.kind = MessageKind::info;
        else if (kind == "warning") o.kind = MessageKind::warning;
        else if (kind == "error") o.kind = MessageKind::error;
        else return fail(fmt::format("参数 `kind` 无效: {}", kind));
        return ParsedWindowRequest{o, "dialog:message"};
    }
    if (cmd == "open_path") {
        ORVEL_TRY(path, need_text(args, "path"));
        // Only a local path: web addresses go through the `open_url` command and its checks.
        if (path.empty() || !std::filesystem::path(path).is_absolute())
            return fail(fmt::format("打开路径失败: 不是本地绝对路径: {}", path));
        return ParsedWindowRequest{OpenPath{path}, "opener:open_path"};
    }
    if (cmd == "write_clipboard") {
        ORVEL_TRY(text, need_text(args, "text"));
        return ParsedWindowRequest{WriteClipboard{text}, "clipboard:write_text"};
    }
    if (cmd == "automation_dialog_answer") {
        if (!args.contains("paths")) return fail("缺少参数 `paths`");
        AutomationDialogAnswer answer;
        if (!args.at("paths").is_null()) {
            std::vector<std::string> paths;
            ORVEL_CHECK(read(need_texts(args, "paths"), paths));
            answer.paths = std::move(paths);
        }
        return ParsedWindowRequest{answer, "", true};
    }
    if (cmd == "automation_drop") {
        AutomationDrop drop;
        ORVEL_CHECK(read(need_texts(args, "uris"), drop.uris));
        ORVEL_CHECK(read(opt_number(args, "x"), drop.x));
        ORVEL_CHECK(read(opt_number(args, "y"), drop.y));
        return ParsedWindowRequest{drop, "", true};
    }
    return fail(fmt::format("窗口请求无效: 未知操作 {}", cmd));
}

Result<void> check_window_request(const ParsedWindowRequest& request, const AppContext& context, bool automation) {
    if (request.automation_only) {
        // A test hook: a window a user runs never takes it, whatever its page asks.
        if (!automation) return fail("仅在自动化测试模式 (--automation) 下可用");
        return {};
    }
    if (!window_permits(context, context.window.label, request.permission))
        return fail(fmt::format("窗口 {} 没有权限 {}", context.window.label, request.permission));
    return {};
}

std::vector<std::string> local_drop_paths(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        // Only local files: a dragged web address is no file to open.
        if (gchar* name = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
            paths.emplace_back(name);
            g_free(name);
        }
    }
    return paths;
}

}  // namespace orvel::shell
