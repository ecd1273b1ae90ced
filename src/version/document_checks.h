#pragma once
// The checks a version document passes once, where the launcher reads it (an installer's profile and
// documents, a legacy versionInfo, a document launched from versions/): each library's place below
// `libraries` and the main class Java is asked to run. A document from outside may name anything;
// what it names here becomes a path read or written, or an argument of the Java command line.
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"
#include "version/library_place.h"

namespace orvel::version {

// Whether `text` is a Java class name, as the launcher hands one to Java: dot-separated identifiers
// (letters, digits, '_' and '$', not beginning with a digit), nothing that Java reads as an option.
bool is_java_class_name(std::string_view text);

// A launched document (the version and its parents as one) before anything of it is used: every
// library's place and every natives archive's path below `libraries`, and its mainClass, when it
// names one. Failures name the version and what is wrong:
// "版本 {} 的依赖库 {} 的路径 {} 不在 libraries 文件夹内，无法启动，请重新安装该版本",
// "版本 {} 的 mainClass {} 不是 Java 类名，无法启动，请重新安装该版本".
Result<void> check_launch_document(const Json& merged, const std::string& version_name);

}  // namespace orvel::version
