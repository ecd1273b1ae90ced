#pragma once
// An isolated HOME (and XDG data folder) for one test, removed after. The process environment is
// left as it is: what the launcher takes from HOME is handed `env()`, as start-up hands it the one
// lookup it makes, and a child process is given `variables()`.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/app_folders.h"

namespace orvel::testing {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // The launcher's folder: <home>/.local/share/com.quendry.orvel (XDG_DATA_HOME is <home>/.local/share)
    std::filesystem::path data_dir() const;
    // <data_dir>/.minecraft
    std::filesystem::path game_dir() const;
    // Writes `content` to a file below the home folder, creating folders; returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const;

    // HOME and XDG_DATA_HOME of this home.
    std::map<std::string, std::string> variables() const;
    // An environment that holds `variables()` and nothing else.
    app_folders::EnvLookup env() const;
    // `base` with `variables()` in place of its own (this process's environment below this home).
    app_folders::EnvLookup over(app_folders::EnvLookup base) const;

private:
    std::filesystem::path root_;
};

// A fresh empty folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const;
private:
    std::filesystem::path root_;
};

std::string read_file(const std::filesystem::path& path);
// Writes `content` to `path` (whole, in binary), creating its folders.
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace orvel::testing
