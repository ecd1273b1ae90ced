#pragma once
// Approved file changes: the operations a modify_files proposal named, run after the user approved
// them in the page, one after the other, each through the path guard. Nothing is rolled back.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::assistant {

struct AiFileOp {
    std::string action;  // "write_file" or "delete_file"
    std::string path;    // relative to the game folder
    std::optional<std::string> content;
};

// The `ops` argument: objects {action, path, content?} or arrays [action, path, content?].
Result<std::vector<AiFileOp>> decode_file_ops(const Args& args);

// One operation: {path, action, ok} (and `error` "文件不存在" for a delete that found no file), or
// the message that stops the rest.
Result<SortedJson> apply_ai_file_op(const std::filesystem::path& game_dir, const std::filesystem::path& config_path,
                                    const AiFileOp& op);

// Every operation in order; {results: [...]}, or the first message.
Result<SortedJson> ai_execute_file_ops(const std::filesystem::path& game_dir, const std::filesystem::path& config_path,
                                       const std::vector<AiFileOp>& ops);

}  // namespace orvel::assistant
