#pragma once
// Finding Java runtimes by looking at folders only: no Java is run and no release file read. What is
// found is ordered by the version numbers written in its path, newest first. Every call walks the
// folders afresh, by the environment it is handed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_folders.h"

namespace orvel::launch {

// Where the search looks: the launcher's environment and this platform's folders, tests their own.
struct JavaSearchPlaces {
    // An environment variable's value when set and valid UTF-8.
    std::function<std::optional<std::string>(const char* name)> getenv;
    // Folders searched after the environment-based ones, in order.
    std::vector<std::string> fixed_roots;
};

// The environment `env` (start-up's one lookup), where a value that is not UTF-8 counts as unset, and
// the platform's own Java folders (on Linux /usr/lib/jvm; the macOS Java and package-manager folders
// are kept on every platform and are simply absent here).
JavaSearchPlaces system_java_places(const app_folders::EnvLookup& env);

// The folders the search starts from, in order: other launchers' and Java tools' folders named by
// APPDATA, LOCALAPPDATA and USERPROFILE (only when set), the per-user Java folders under HOME
// (~/.jdks, ~/.sdkman/candidates/java), then the fixed roots.
std::vector<std::string> candidate_java_roots(const JavaSearchPlaces& places);

// Appends every `bin/java` (a regular file, links followed) found at or below `folder`, down to
// `deepest` levels. Below a folder that holds bin/java nothing more is searched; directly below a
// root (depth 0) system folders such as "Windows" or "node_modules" are not entered.
void find_java_recursive(const std::string& folder, std::vector<std::string>& found, int depth, int deepest = 4);

// The numbers written in a path: pieces between \ / - _ . and space that are decimal integers
// (an optional leading +), in order, without 0, 32 and 64.
std::vector<std::int32_t> version_from_path(const std::string& path);

// Stable sort, newest first by the first four numbers of each path's version key.
void sort_newest_first(std::vector<std::string>& paths);

// The one Java to use when neither the launch nor the settings name one: JAVA_HOME's list, then
// JDK_HOME's, then the newest found under the roots.
std::optional<std::string> detect_java_executable(const JavaSearchPlaces& places);

// The Java the Forge and NeoForge installers run under: JAVA_HOME/bin/java (the value taken whole)
// when something exists there, else detect_java_executable, else "java" from the search path.
std::string get_java_path_from_env(const JavaSearchPlaces& places);

// Every Java found (roots, then JAVA_HOME's and JDK_HOME's lists), newest first. A runtime reached by
// several paths that resolve to the same real file is listed once, by the path found first.
std::vector<std::string> find_java_paths(const JavaSearchPlaces& places);

// The Java major version a game version needs, by its id alone (a release, a pre-release or a weekly
// snapshot); 8 for ids of no known shape. An installed version's own document says it better
// (java_needed).
std::uint32_t required_java(const std::string& version_id);

}  // namespace orvel::launch
