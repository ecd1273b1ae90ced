#include "platform/shell/asset_scope.h"

#include <system_error>

#include "platform/safe_path.h"
#include "platform/url.h"

namespace orvel::shell {

namespace fs = std::filesystem;

AssetScope::AssetScope(std::vector<fs::path> roots) : roots_(std::move(roots)) {}

std::optional<fs::path> AssetScope::resolve(const fs::path& requested) const {
    if (!requested.is_absolute()) return std::nullopt;
    std::error_code ec;
    // Resolve once and check that result, so the file opened later is the one that was checked.
    auto real = fs::weakly_canonical(requested, ec);
    if (ec) return std::nullopt;
    real = real.lexically_normal();
    for (const auto& root : roots_) {
        if (!root.empty() && root.is_absolute() && files::is_within(root, real)) return real;
    }
    return std::nullopt;
}

std::string asset_url(std::string_view base, const fs::path& absolute_path) {
    return std::string(base) + "/asset/" + url::percent_encode(absolute_path.native());
}

}  // namespace orvel::shell
