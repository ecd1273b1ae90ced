#pragma once
// Installing a mod into an installed version (the version's loader decides the file, its required
// dependencies follow depth first and never stop the install), the fit check the page asks before
// anything is downloaded, and installing a resource or shader pack.
#include <string>
#include <vector>

#include "content/environment.h"
#include "content/mod_resolve.h"
#include "content/pack_kind.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::content {

struct ModInstallResult {
    std::string file_name;
    std::vector<std::string> dependencies;  // dependency files this call downloaded, in order
};

struct ModSupportInfo {
    bool supported = false;
    std::optional<std::string> reason;  // set exactly when not supported
    std::vector<std::string> dependencies;
};

Json to_json(const ModInstallResult& result);
Json to_json(const ModSupportInfo& info);

Result<ModInstallResult> install_mod(const ContentEnvironment& services, const std::string& project_id,
                                     const std::string& version_name, const std::string& source);
Result<ModSupportInfo> check_mod_support(const ContentEnvironment& services, const std::string& project_id,
                                         const std::string& version_name, const std::string& source);
Result<ModInstallResult> install_pack(const ContentEnvironment& services, PackKind kind, const std::string& project_id,
                                      const std::string& version_name);

// Display names of the dependencies: the Modrinth titles, then the CurseForge names, each in its
// service's answer order. A lookup that fails only makes the list shorter.
std::vector<std::string> dependency_display_names(const ResolveServices& services,
                                                  const std::vector<ModDependency>& dependencies);

// The refusal of a version or file name that is not one plain path component.
std::string not_plain_name_message(const std::string& name);

}  // namespace orvel::content
