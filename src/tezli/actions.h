#pragma once
// The only statements that reach outside a plugin's control tree: files and folders, the system
// opener, notifications and time. They run with the user's own rights, unconfined; no action uses
// the network, and nothing is ever started through a shell.
#include <filesystem>

#include "platform/result.h"
#include "tezli/ast.h"
#include "tezli/interpreter.h"

namespace orvel::tezli {

// Runs one action. The runtime's lock is held only while its paths are resolved; file work is plain
// blocking calls on the running thread, and only `sleep` gives the thread back while it waits.
Task exec_action(const RuntimeHandle& runtime, const Action& action, Run& run);
// Every action but `sleep`, which alone may wait: run at once on the calling thread.
Result<void> exec_action_now(const RuntimeHandle& runtime, const Action& action, Run& run);

// Copies a file (contents and permission bits, replacing what is there) or a folder tree into `to`.
// Folders are made only as parents of copied files. When `to` lies inside the tree, it is not copied
// into itself again.
Result<void> copy_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace orvel::tezli
