#pragma once
// The command table: every page command by name, how it runs, and its handler. Subsystems register
// their handlers beside the code they call (register_<subsystem>_commands); a name whose handler is
// not registered is rejected like any unknown name.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.h"
#include "core/command_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel {

enum class RunOn { main, task };

using Handler = std::function<Result<Json>(CommandContext&, const Args&)>;

// A task command whose answer may come after its handler has returned: the handler decodes its
// arguments at once (the Args do not outlive the call) and calls `answer` exactly once, from any
// thread. A plugin listener that sleeps then holds no worker while the page waits for its answer.
using Answer = std::function<void(Result<Json>)>;
using DeferredHandler = std::function<void(CommandContext&, const Args&, Answer)>;

// All 73 names the page may call, in the dispatcher's order.
extern const std::array<std::string_view, 73> COMMAND_NAMES;

// How the named command runs: RunOn::main for the three answered on the main thread
// (get_app_version, is_game_running, plugin_set_enabled), RunOn::task for every other name of
// COMMAND_NAMES, none for a name that is not a command.
std::optional<RunOn> command_run_on(std::string_view name);

class CommandTable {
public:
    struct Entry {
        RunOn run_on;
        Handler handler;
        DeferredHandler deferred;  // set instead of `handler` for a deferred task command
    };
    // Registers a handler; the name must be one of COMMAND_NAMES, registered once, with the run mode
    // command_run_on gives (anything else throws std::logic_error, which ends the start: it is a
    // programming error).
    void add(std::string_view name, RunOn run_on, Handler handler);
    // The same for a task command that answers later (RunOn::task only).
    void add_deferred(std::string_view name, DeferredHandler handler);
    const Entry* find(std::string_view name) const;
    std::vector<std::string> registered() const;
private:
    std::map<std::string, Entry, std::less<>> entries_;
};

// Answers one page call exactly once through `reply`: a synchronous command on the calling thread,
// any other on a runtime task. Unknown or unregistered names: "Command {name} not found".
void invoke(const CommandTable& table, const std::string& name, const Json& args, CommandContext& context,
            std::function<void(Result<Json>)> reply);

// Transport-free form for tests and synchronous use: runs the handler on the calling thread (and
// waits there for a deferred command's answer).
Result<Json> dispatch(const CommandTable& table, const std::string& name, const Json& args, CommandContext& context);

}  // namespace orvel
