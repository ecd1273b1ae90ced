#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvel::testing {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

fs::path make_unique_dir(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(pattern);
}

fs::path write_below(const fs::path& root, const fs::path& relative, const std::string& content) {
    fs::path target = root / relative;
    write_file(target, content);
    return target;
}

}  // namespace

TempHome::TempHome()
    : root_(make_unique_dir("orvel-home-")), saved_home_(get_env("HOME")), saved_xdg_(get_env("XDG_DATA_HOME")) {
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
}

TempHome::~TempHome() {
    restore_env("HOME", saved_home_);
    restore_env("XDG_DATA_HOME", saved_xdg_);
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempHome::data_dir() const { return root_ / ".local/share/com.quendry.orvel"; }

fs::path TempHome::game_dir() const { return data_dir() / ".minecraft"; }

fs::path TempHome::write(const fs::path& relative, const std::string& content) const {
    return write_below(root_, relative, content);
}

TempDir::TempDir() : root_(make_unique_dir("orvel-test-")) {}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path TempDir::write(const fs::path& relative, const std::string& content) const {
    return write_below(root_, relative, content);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace orvel::testing
