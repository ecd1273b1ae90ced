#pragma once
// The folders whose files the page may show through the loopback media server: background pictures
// and videos in the data folder, plugin icons in the plugins folder. Start-up names the folders
// (`ShellConfig::asset_scope`); nothing outside them is ever served.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::shell {

class AssetScope {
public:
    AssetScope() = default;
    explicit AssetScope(std::vector<std::filesystem::path> roots);

    // The file `requested` names after resolving every symbolic link, when that lies inside one of
    // the roots (resolved too, at each call: the folders may appear after start-up); nullopt when it
    // lies outside every root. `requested` must be absolute; a relative path is never inside.
    // Whether the file exists is not checked here.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

    const std::vector<std::filesystem::path>& roots() const { return roots_; }

private:
    std::vector<std::filesystem::path> roots_;
};

// The address under which the media server serves the local file `absolute_path`:
// "<base>/asset/<the path, url::percent_encode'd>".
// The page builds the same address with `${window.__ORVEL_MEDIA_BASE__}/asset/${encodeURIComponent(path)}`
// (encodeURIComponent leaves a few more characters bare, which the server accepts alike).
std::string asset_url(std::string_view base, const std::filesystem::path& absolute_path);

}  // namespace orvel::shell
