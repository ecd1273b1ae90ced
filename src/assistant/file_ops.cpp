#include "assistant/file_ops.h"

#include <system_error>

#include <fmt/format.h>

#include "assistant/path_guard.h"
#include "platform/fs.h"

namespace orvel::assistant {

namespace {

Result<AiFileOp> decode_op(const Args& args, std::size_t number, const Json& item) {
    auto bad = [&](std::string_view why) { return args.invalid("ops", fmt::format("第 {} 项{}", number, why)); };
    auto text_at = [&](const Json& value, const char* key) -> Result<std::string> {
        if (!value.is_string()) return bad(fmt::format("的字段 `{}` 应为文本", key));
        return value.get<std::string>();
    };
    AiFileOp op;
    if (item.is_array()) {
        if (item.size() < 2 || item.size() > 3) return bad("应为 [action, path, content] 两到三项");
        ORVEL_TRY(action, text_at(item[0], "action"));
        ORVEL_TRY(path, text_at(item[1], "path"));
        op.action = std::move(action);
        op.path = std::move(path);
        if (item.size() == 3 && !item[2].is_null()) {
            ORVEL_TRY(content, text_at(item[2], "content"));
            op.content = std::move(content);
        }
        return op;
    }
    if (!item.is_object()) return bad("应为对象");
    for (const char* key : {"action", "path"})
        if (!item.contains(key)) return bad(fmt::format("缺少字段 `{}`", key));
    ORVEL_TRY(action, text_at(item.at("action"), "action"));
    ORVEL_TRY(path, text_at(item.at("path"), "path"));
    op.action = std::move(action);
    op.path = std::move(path);
    if (item.contains("content") && !item.at("content").is_null()) {
        ORVEL_TRY(content, text_at(item.at("content"), "content"));
        op.content = std::move(content);
    }
    return op;
}

SortedJson done(const AiFileOp& op) { return {{"path", op.path}, {"action", op.action}, {"ok", true}}; }

}  // namespace

Result<std::vector<AiFileOp>> decode_file_ops(const Args& args) {
    ORVEL_TRY(raw, args.value("ops"));
    if (!raw.is_array()) return args.invalid("ops", "应为操作数组");
    std::vector<AiFileOp> ops;
    ops.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        ORVEL_TRY(op, decode_op(args, i + 1, raw[i]));
        ops.push_back(std::move(op));
    }
    return ops;
}

Result<SortedJson> apply_ai_file_op(const fs::path& game_dir, const fs::path& config_path, const AiFileOp& op) {
    // The guard first: a bad path is refused whatever the action says.
    ORVEL_TRY(resolved, resolve_game_path(game_dir, op.path));
    if (is_settings_file(resolved.target, config_path)) return refuse_settings_file(op.path);
    std::error_code ec;
    if (op.action == "write_file") {
        // Through a temporary sibling and a rename: an interrupted write leaves the old content whole.
        auto written = files::write_atomic(resolved.target, op.content.value_or(""));
        if (!written) return fail(fmt::format("写入失败 {}: {}", op.path, written.error().message));
        return done(op);
    }
    if (op.action == "delete_file") {
        if (!fs::is_regular_file(resolved.target, ec))
            return SortedJson{{"path", op.path}, {"action", op.action}, {"ok", false}, {"error", "文件不存在"}};
        // The entry itself: a link goes, not the file it leads to.
        if (!fs::remove(resolved.entry, ec) || ec)
            return fail(fmt::format("删除失败 {}: {}", op.path, ec ? ec.message() : std::string("文件不存在")));
        return done(op);
    }
    return fail(fmt::format("未知操作: {}", op.action));
}

Result<SortedJson> ai_execute_file_ops(const fs::path& game_dir, const fs::path& config_path,
                                       const std::vector<AiFileOp>& ops) {
    SortedJson results = SortedJson::array();
    for (const auto& op : ops) {
        ORVEL_TRY(result, apply_ai_file_op(game_dir, config_path, op));
        results.push_back(std::move(result));
    }
    return SortedJson{{"results", std::move(results)}};
}

}  // namespace orvel::assistant
