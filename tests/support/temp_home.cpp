/*
 * Makes temporary folders with unique names and deletes them when their owner goes out of scope.
 * The home variant also offers its paths as variables, as a lookup, or layered over another
 * lookup, without touching the process environment. Both folder types write through the same
 * helper, which ends in write_file().
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvel::testing {

namespace fs = std::filesystem;

namespace {

fs::path make_unique_dir(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the string needs writable storage and holds the
    // real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(pattern);
}

fs::path write_below(const fs::path& root, const fs::path& relative, const std::string& content) {
    // `relative` must not be absolute: the path operator would then drop `root`.
    fs::path target = root / relative;
    write_file(target, content);
    return target;
}

}  // namespace

TempHome::TempHome() : root_(make_unique_dir("orvel-home-")) {}

TempHome::~TempHome() {
    std::error_code ec;
    // A test may have taken away the rights on the home folder, and without them its contents
    // could not be listed or removed. The error code keeps the destructor from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempHome::data_dir() const { return root_ / ".local/share/com.quendry.orvel"; }

fs::path TempHome::game_dir() const { return data_dir() / ".minecraft"; }

fs::path TempHome::write(const fs::path& relative, const std::string& content) const {
    return write_below(root_, relative, content);
}

std::map<std::string, std::string> TempHome::variables() const {
    return {{"HOME", root_.string()}, {"XDG_DATA_HOME", (root_ / ".local/share").string()}};
}

app_folders::EnvLookup TempHome::over(app_folders::EnvLookup base) const {
    // This home's values win, and `base` is asked only for other names. Both lookups are held by
    // value, so the result may outlive this object.
    return [mine = env(), base = std::move(base)](const char* name) { return mine(name) ? mine(name) : base(name); };
}

app_folders::EnvLookup TempHome::env() const {
    return [variables = variables()](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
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
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content can be read back
    // straight after.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace orvel::testing
