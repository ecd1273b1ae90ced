// The command table as the launcher composes it: every subsystem's registration together holds each
// name the page may call, once, with the run mode the dispatcher gives it, and no other. A name that
// loses its registration would only show as "Command {name} not found" on the page.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/all_commands.h"
#include "platform/opener.h"
#include "plugins/registry.h"
#include "plugins/tasks.h"
#include "support/diagnostics_buffer.h"
#include "support/temp_home.h"
#include "tezli/timers.h"
#include "touchbar/presenter.h"

namespace orvel::testing {
namespace {

class NoOpener final : public Opener {
public:
    Result<void> open(const std::string&) override { return {}; }
};

TEST(AllCommands, RegistersEveryCommandNameOnceAndNoOther) {
    TempDir dir;
    DiagnosticsBuffer said;
    SharedStates states;
    states.plugins = std::make_shared<plugins::PluginRegistryState>(
        dir.path() / "plugins", plugins::plugin_host(std::make_shared<NoOpener>(), tezli::runtime_timers()), said);
    states.touchbar = std::make_shared<touchbar::BarSlot>();
    const app_folders::EnvLookup no_variables = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    CommandTable table;
    register_all_commands(table, said, states, no_variables);

    std::vector<std::string> names(COMMAND_NAMES.begin(), COMMAND_NAMES.end());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> registered = table.registered();
    std::vector<std::string> missing, extra;
    std::set_difference(names.begin(), names.end(), registered.begin(), registered.end(), std::back_inserter(missing));
    std::set_difference(registered.begin(), registered.end(), names.begin(), names.end(), std::back_inserter(extra));
    EXPECT_EQ(missing, std::vector<std::string>{}) << "names no subsystem registers";
    EXPECT_EQ(extra, std::vector<std::string>{}) << "registered names the page cannot call";
    EXPECT_EQ(registered.size(), COMMAND_NAMES.size());
    for (std::string_view name : COMMAND_NAMES) {
        const CommandTable::Entry* entry = table.find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->run_on, command_run_on(name)) << name;
        EXPECT_TRUE(entry->handler || entry->deferred) << name;
    }
}

}  // namespace
}  // namespace orvel::testing
