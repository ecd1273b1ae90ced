#pragma once
// An isolated HOME (and XDG data folder) for one test: set on construction, restored and removed after.
#include <filesystem>
#include <optional>
#include <string>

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

private:
    std::filesystem::path root_;
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_xdg_;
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
