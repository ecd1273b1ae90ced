#include "install/loaders/loader_stage.h"

#include "install/loaders/fabric_install.h"
#include "install/loaders/forge_install.h"

namespace orvel::install {

Result<void> run_loader_stage(const std::string& loader, const LoaderJob& job) {
    if (loader == "fabric") return install_fabric_loader(job);
    if (loader == "forge") return install_forge_loader(job);
    if (loader == "neoforge") return install_neoforge_loader(job);
    return {};
}

}  // namespace orvel::install
