#include "install/loaders/loader_stage.h"

#include "install/loaders/fabric_install.h"
#include "install/loaders/forge_install.h"
#include "install/loaders/quilt_install.h"

namespace orvel::install {

Result<void> run_loader_stage(Loader loader, const LoaderJob& job) {
    switch (loader) {
        case Loader::fabric: return install_fabric_loader(job);
        case Loader::quilt: return install_quilt_loader(job);
        case Loader::forge: return install_forge_loader(job);
        case Loader::neoforge: break;
    }
    return install_neoforge_loader(job);
}

}  // namespace orvel::install
