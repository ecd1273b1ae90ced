#include "assistant/tool_definitions.h"

#include <array>

namespace orvel::assistant {

namespace {

struct Tool {
    const char* name;
    const char* description;
    SortedJson schema;
};

SortedJson text_property(const char* description) { return {{"type", "string"}, {"description", description}}; }

SortedJson object_schema(SortedJson properties, SortedJson required) {
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// In the order the model sees them.
std::array<Tool, 4> tools() {
    SortedJson operation = object_schema(
        {{"action", {{"type", "string"}, {"enum", {"delete_file", "write_file"}}}},
         {"path", text_property("相对游戏目录的路径")},
         {"content", text_property("write_file 时要写入的内容")}},
        {"action", "path"});
    return {{
        {LIST_DIR, "列出游戏目录内某个目录的内容（相对路径，如 logs 或 versions）。用于自行查找日志/文件。",
         object_schema({{"path", text_property("相对游戏目录的目录路径，空表示根目录")}}, {"path"})},
        {READ_FILE, "读取游戏目录内的文本文件内容（相对路径）。自动执行，无需用户批准。",
         object_schema({{"path", text_property("相对游戏目录的文件路径")},
                        {"max_chars", {{"type", "integer"}, {"description", "最多读取字符数，默认 20000"}}}},
                       {"path"})},
        {MODIFY_FILES, "提议对游戏目录内的文件进行修改（删除或写入）。仅提议，绝不执行，等待用户批准。",
         object_schema({{"operations", {{"type", "array"}, {"items", std::move(operation)}}}}, {"operations"})},
        {WEB_SEARCH,
         "联网搜索，返回相关网页的标题、摘要与链接。用于获取模型本身不知道的信息（如最新资讯、报错解决方案）。自动执行，无需用户批准。",
         object_schema({{"query", text_property("搜索关键词")}}, {"query"})},
    }};
}

}  // namespace

SortedJson ai_anthropic_tools() {
    SortedJson out = SortedJson::array();
    for (auto& tool : tools())
        out.push_back({{"name", tool.name}, {"description", tool.description}, {"input_schema", std::move(tool.schema)}});
    return out;
}

SortedJson ai_openai_tools() {
    SortedJson out = SortedJson::array();
    for (auto& tool : tools())
        out.push_back({{"type", "function"},
                       {"function",
                        {{"name", tool.name}, {"description", tool.description}, {"parameters", std::move(tool.schema)}}}});
    return out;
}

}  // namespace orvel::assistant
