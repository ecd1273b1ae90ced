#pragma once
// Which Java a version runs under. The game is built for one Java major version: launchwrapper (the
// loader of 1.7-1.12 mods) fails in its first statement on Java 9 and later, 1.17 and later refuse a
// Java older than theirs, and the game of 1.6-1.16 on its own starts on a newer one. A runtime's major version is read from the `release` file every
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

// Whether the merged document starts through launchwrapper, whose first statement casts the system
// class loader to a URLClassLoader and so fails on Java 9 and later: its main class
// net.minecraft.launchwrapper.Launch with a net.minecraft:launchwrapper library before 1.13 (Forge up
// to 1.12.2), or with tweak classes in its game arguments (the versions before 1.6, OptiFine).
template <class J>
bool starts_through_launchwrapper(const J& document);

// The runtime for a version that needs Java `need`: the first of `found` (newest first) of exactly
// that major; else the first of the lowest newer major, except for a need below 16 of a version
// that starts through launchwrapper (`launchwrapper`), which only Java 8 runs. The game itself runs
// on a newer Java from 1.6 on; 1.17 and later refuse an older one.
std::optional<JavaRuntime> pick_java(std::uint32_t need, const std::vector<JavaRuntime>& found, bool launchwrapper = false);

}  // namespace orvel::launch
