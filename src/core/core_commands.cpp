#include "core/core_commands.h"

namespace orvel {

void register_core_commands(CommandTable& table) {
    register_settings_commands(table);
    register_startup_commands(table);
    register_opener_commands(table);
}

}  // namespace orvel
