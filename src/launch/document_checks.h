#pragma once
// The checks a version document passes once, where the launcher reads it (an installer's profile and
// documents, a legacy versionInfo, a document launched from versions/): each library's place below
// `libraries` and the main class Java is asked to run. A document from outside may name anything;
// what it names here becomes a path read or written, or an argument of the Java command line.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::launch {

// Where a `libraries` entry says its file is: downloads.artifact.path, else the Maven coordinate of
// `name` (as library_relative_path reads them).
struct LibraryPlace {
    enum class Kind {
        none,     // no place named (no path, no coordinate): the entry is no file of ours
        inside,   // `path` is the place below `libraries`, "/" between components
        outside,  // `path` is the text as written: it climbs out, begins at a root or is no plain path
    };
    Kind kind = Kind::none;
    std::string path;
    std::string library;  // how messages name the library: its `name`, else the path as written
};
LibraryPlace library_place_of(const Json& library);

// Whether `text` is a Java class name, as the launcher hands one to Java: dot-separated identifiers
// (letters, digits, '_' and '$', not beginning with a digit), nothing that Java reads as an option.
bool is_java_class_name(std::string_view text);

// A launched document (the version and its parents as one) before anything of it is used: every
// library's place and every natives archive's path below `libraries`, and its mainClass, when it
// names one. Failures name the version and what is wrong:
// "版本 {} 的依赖库 {} 的路径 {} 不在 libraries 文件夹内，无法启动，请重新安装该版本",
// "版本 {} 的 mainClass {} 不是 Java 类名，无法启动，请重新安装该版本".
Result<void> check_launch_document(const Json& merged, const std::string& version_name);

}  // namespace orvel::launch
