/*
 * Turns the library entries of a version document into places below `libraries` and refuses a
 * document that names a place elsewhere or a main class Java could not take as a name. Artifact
 * paths, Maven coordinates and classifier paths all go through one helper, so the same containment
 * rule judges them. The work is on text and JSON alone, and the first failure ends the check with
 * its message.
 */
#include "launch/document_checks.h"

#include <cctype>

#include <fmt/format.h>

#include "platform/maven.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::launch {

namespace {

bool java_identifier(std::string_view piece) {
    if (piece.empty()) return false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(piece[i]);
        // The cast above keeps isalpha and isdigit defined for bytes over 0x7F. Such bytes count
        // as letters without being decoded, so a non-ASCII name passes.
        const bool letter = std::isalpha(c) || c == '_' || c == '$' || c >= 0x80;
        // A digit passes only after the first byte: "a1" is accepted, "1a" is not, and "-cp" fails
        // at its '-'.
        if (!(letter || (i > 0 && std::isdigit(c)))) return false;
    }
    return true;
}

// A path text below `libraries`: inside, or outside; an empty one names no place.
LibraryPlace placed(std::string text, std::string library) {
    LibraryPlace out;
    // Copies `text` when there is no name, since it is still read below and may be moved into
    // `path`.
    out.library = library.empty() ? text : std::move(library);
    if (text.empty()) return out;
    // A backslash is read as the separator of the system that wrote it, as the installers read it.
    if (auto contained = files::relative_path(text, files::Backslash::separates)) {
        out.kind = LibraryPlace::Kind::inside;
        out.path = contained->generic_string();
    } else {
        out.kind = LibraryPlace::Kind::outside;
        out.path = std::move(text);
    }
    return out;
}

// Expects an outside place, whose `path` is still the document's own text, so the message quotes
// what was written.
tl::unexpected<Error> outside(const std::string& version_name, const LibraryPlace& place) {
    return fail(fmt::format("版本 {} 的依赖库 {} 的路径 {} 不在 libraries 文件夹内，无法启动，请重新安装该版本", version_name, place.library, place.path));
}

}  // namespace

LibraryPlace library_place_of(const Json& library) {
    const std::string name = text_or_empty(library, "name");
    const Json* downloads = object_member(library, "downloads");
    if (const Json* artifact = downloads ? object_member(*downloads, "artifact") : nullptr) {
        const std::string* path = text_member(*artifact, "path");
        // An artifact object decides alone: without a path the entry names no place, even if its
        // `name` is a valid coordinate.
        return path ? placed(*path, name) : LibraryPlace{};
    }
    if (name.empty()) return LibraryPlace{};
    auto coordinate = MavenCoordinate::parse(name);
    // A name that does not parse yields no place rather than an error, so the document check lets
    // it pass.
    if (!coordinate) return LibraryPlace{};
    return placed(coordinate->relative_path(), name);
}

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
            // Natives archives have paths of their own, which library_place_of does not look at.
            for (const auto& [classifier, archive] : classifiers->items()) {
                const std::string* path = text_member(archive, "path");
                if (path == nullptr) continue;
                auto place = placed(*path, text_or_empty(library, "name"));
                if (place.kind == LibraryPlace::Kind::outside) return outside(version_name, place);
            }
        }
    }
    // A missing mainClass passes, but an empty one fails because the empty text is no class name.
    if (const std::string* main_class = text_member(merged, "mainClass"); main_class && !is_java_class_name(*main_class))
        return fail(fmt::format("版本 {} 的 mainClass {} 不是 Java 类名，无法启动，请重新安装该版本", version_name, *main_class));
    return {};
}

}  // namespace orvel::launch
