#include "version/document_checks.h"

#include <cctype>

#include <fmt/format.h>

#include "platform/text.h"

namespace orvel::version {

namespace {

bool java_identifier(std::string_view piece) {
    if (piece.empty()) return false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(piece[i]);
        const bool letter = std::isalpha(c) || c == '_' || c == '$' || c >= 0x80;
        if (!(letter || (i > 0 && std::isdigit(c)))) return false;
    }
    return true;
}

tl::unexpected<Error> outside(const std::string& version_name, const LibraryPlace& place) {
    return fail(fmt::format("版本 {} 的依赖库 {} 的路径 {} 不在 libraries 文件夹内，无法启动，请重新安装该版本", version_name, place.library, place.path));
}

}  // namespace

bool is_java_class_name(std::string_view text) {
    if (text.empty()) return false;
    for (const auto piece : split_on(text, '.'))
        if (!java_identifier(piece)) return false;
    return true;
}

Result<void> check_launch_document(const Json& merged, const std::string& version_name) {
    if (const Json* libraries = array_member(merged, "libraries")) {
        for (const Json& library : *libraries) {
            // Every entry, whatever system its rules name: a document that names a place outside is
            // not one to start.
            if (auto place = library_place_of(library); place.kind == LibraryPlace::Kind::outside) return outside(version_name, place);
            const Json* downloads = object_member(library, "downloads");
            const Json* classifiers = downloads ? object_member(*downloads, "classifiers") : nullptr;
            if (classifiers == nullptr) continue;
            for (const auto& [classifier, archive] : classifiers->items()) {
                const std::string* path = text_member(archive, "path");
                if (path == nullptr) continue;
                auto place = place_of_path(*path, text_or_empty(library, "name"));
                if (place.kind == LibraryPlace::Kind::outside) return outside(version_name, place);
            }
        }
    }
    if (const std::string* main_class = text_member(merged, "mainClass"); main_class && !is_java_class_name(*main_class))
        return fail(fmt::format("版本 {} 的 mainClass {} 不是 Java 类名，无法启动，请重新安装该版本", version_name, *main_class));
    return {};
}

}  // namespace orvel::version
