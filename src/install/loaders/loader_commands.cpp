#include "install/loaders/loader_commands.h"

#include "install/loaders/loader_versions.h"

namespace orvel::install {

namespace {

Json as_json(const std::vector<std::string>& list) {
    Json out = Json::array();
    for (const auto& entry : list) out.push_back(entry);
    return out;
}

template <class Fetch>
Handler list_handler(Fetch fetch) {
    return [fetch](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(version, args.text("version"));
        ORVEL_TRY(list, fetch(ctx.endpoints.install, ctx.timings.install.catalogue_total, version));
        return as_json(list);
    };
}

}  // namespace

void register_loader_commands(CommandTable& table) {
    table.add("get_fabric_versions", RunOn::task, list_handler(fabric_versions));
    table.add("get_forge_versions", RunOn::task, list_handler(forge_versions));
    table.add("get_neoforge_versions", RunOn::task, list_handler(neoforge_versions));
}

}  // namespace orvel::install
