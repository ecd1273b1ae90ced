/*
 * Maps each loader name to the function that installs it and runs the one a request names.
 * Registration and lookup share one mutex.
 */
#include "install/loader_stage.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "install/fabric_install.h"
#include "install/forge_install.h"

namespace orvel::install {

namespace {

std::mutex INSTALLERS_MUTEX;  // guards installers()
// The built-in installers; register_loader_installer replaces one.
std::map<std::string, LoaderInstaller>& installers() {
    static std::map<std::string, LoaderInstaller> map{
        {"fabric", install_fabric_loader},
        {"forge", install_forge_loader},
        {"neoforge", install_neoforge_loader},
    };
    return map;
}

}  // namespace

void register_loader_installer(const std::string& loader, LoaderInstaller installer) {
    std::lock_guard lock(INSTALLERS_MUTEX);
    installers()[loader] = std::move(installer);
}

bool loader_has_installer_stage(const std::string& loader) {
    // A fixed list, separate from the map: registering an installer under another name does not
    // change this answer.
    return loader == "fabric" || loader == "forge" || loader == "neoforge";
}

Result<void> run_loader_stage(const std::string& loader, const LoaderJob& job) {
    LoaderInstaller installer;
    {
        std::lock_guard lock(INSTALLERS_MUTEX);
        auto it = installers().find(loader);
        // Copied out so that the installer, which may download for minutes, runs after the lock is
        // released.
        if (it != installers().end()) installer = it->second;
    }
    // Empty when the name has no entry.
    if (!installer) return fail(fmt::format("安装 {} Loader 失败: 此版本的启动器未包含该安装器", loader));
    return installer(job);
}

}  // namespace orvel::install
