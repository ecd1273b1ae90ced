#include "install/loaders/loader_stage.h"

#include <fmt/format.h>

#include "install/loaders/fabric_install.h"
#include "install/loaders/forge_install.h"
#include "install/loaders/quilt_install.h"

namespace orvel::install {

Result<void> run_loader_stage(const std::string& loader, const LoaderJob& job) {
    if (loader == "fabric") return install_fabric_loader(job);
    if (loader == "quilt") return install_quilt_loader(job);
    if (loader == "forge") return install_forge_loader(job);
    if (loader == "neoforge") return install_neoforge_loader(job);
    // Nothing installs another loader: a version that claims one but loads no mods is refused.
    return fail(fmt::format("不支持的模组加载器: {}", loader));
}

}  // namespace orvel::install
