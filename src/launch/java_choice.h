#pragma once
// Which Java a version runs under. The game is built for one Java major version: launchwrapper (the
// loader of 1.7-1.12 mods) fails in its first statement on Java 9 and later, and 1.17 and later
// refuse a Java older than theirs. A runtime's major version is read from the `release` file every
// JDK and JRE carries beside its bin folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel::launch {

struct JavaRuntime {
    std::string path;                    // .../bin/java
    std::optional<std::uint32_t> major;  // none when its release file cannot be read
};

// The major version the runtime of `java_path` names in its release file's JAVA_VERSION
// ("1.8.0_392" is 8, "17.0.15" 17, "25" 25); the file is looked for in the folder above bin, and
// for a JDK 8's inner jre in the JDK's own folder. None when it cannot be read.
std::optional<std::uint32_t> java_major_of(const std::string& java_path);

// Each path with the major version its runtime names, in the given order.
std::vector<JavaRuntime> java_runtimes(const std::vector<std::string>& paths);

// The runtime for a version that needs Java `need`: the first of `found` (newest first) of exactly
// that major; else, for a need of 16 or more, the first of the lowest newer major; none otherwise.
// Never a newer one for a need below 16: the versions of Java 8 do not run on later ones.
std::optional<JavaRuntime> pick_java(std::uint32_t need, const std::vector<JavaRuntime>& found);

}  // namespace orvel::launch
