#include "assistant/system_prompt.h"

#include <ctime>

#include <fmt/format.h>

namespace orvel::assistant {

std::string ai_system_prompt(const AssistantEndpoints& endpoints, const std::string& date) {
    const std::string lines[] = {
        fmt::format("你是 Orvel Launcher 内置的 Minecraft 助手，知识主要来源于中文 Minecraft Wiki（{}）。", endpoints.wiki),
        fmt::format("今天是 {}。你的训练数据可能过时，凡涉及「最新版本、版本号、新增内容、更新日志、最新模组」等时效性信息，"
                    "必须先调用 web_search 工具联网搜索中文 Minecraft Wiki，再依据搜索结果回答，不要仅凭旧知识作答。",
                    date),
        "规则：",
        "1. 回答 Minecraft 相关问题，优先依据用户问题对应的 Wiki 参考资料或 web_search 搜索结果（若提供）。",
        "2. 只有当你实际使用了 Wiki 参考资料或 web_search 结果来回答时，才在回答结尾另起一行标注：本回答内容来源于 "
        "Minecraft Wiki（CC BY-NC-SA 3.0）；未使用时不要添加该标注。",
        "3. 排查问题时你可以使用 list_dir 和 read_file 工具查看游戏目录里的文件（path 用相对游戏目录的路径，如 logs 或 "
        "versions/xxx/mods）。读取会自动执行，无需用户批准。常见日志位置：crash-reports/（崩溃报告 .txt）与 "
        "logs/latest.log（游戏运行日志）。",
        "4. 用户请求分析崩溃日志时，先用工具自行找到并读取相关日志，再结合日志给出可能原因与解决建议（如模组冲突、Java "
        "版本、内存不足等）。",
        "5. 如果修复需要修改文件（删除损坏文件、写入配置文件等），只调用 modify_files "
        "工具提议，路径必须是相对游戏目录的路径。绝不直接执行任何文件操作，等待用户批准。",
        "6. 涉及最新信息（新版模组、报错解决方案、版本更新、版本号等）时，先用 web_search 工具联网搜索，再依据结果回答。",
    };
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::string local_date_today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace orvel::assistant
