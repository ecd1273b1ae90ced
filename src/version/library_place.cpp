#include "version/library_place.h"

#include "platform/json.h"
#include "platform/maven.h"
#include "platform/safe_path.h"

namespace orvel::version {

LibraryPlace place_of_path(std::string text, std::string library) {
    LibraryPlace out;
    out.library = library.empty() ? text : std::move(library);
    if (text.empty()) return out;
    if (auto contained = files::relative_path(text, files::Backslash::separates)) {
        out.kind = LibraryPlace::Kind::inside;
        out.path = contained->generic_string();
    } else {
        out.kind = LibraryPlace::Kind::outside;
        out.path = std::move(text);
    }
    return out;
}

template <class J>
LibraryPlace library_place_of(const J& library) {
    const std::string name = text_or_empty(library, "name");
    const J* downloads = object_member(library, "downloads");
    if (const J* artifact = downloads ? object_member(*downloads, "artifact") : nullptr) {
        const std::string* path = text_member(*artifact, "path");
        return path ? place_of_path(*path, name) : LibraryPlace{};
    }
    if (name.empty()) return LibraryPlace{};
    auto coordinate = MavenCoordinate::parse(name);
    if (!coordinate) return LibraryPlace{};
    return place_of_path(coordinate->relative_path(), name);
}

template <class J>
std::optional<std::string> library_relative_path(const J& library) {
    LibraryPlace place = library_place_of(library);
    if (place.kind != LibraryPlace::Kind::inside) return std::nullopt;
    return std::move(place.path);
}

template LibraryPlace library_place_of<Json>(const Json&);
template LibraryPlace library_place_of<SortedJson>(const SortedJson&);
template std::optional<std::string> library_relative_path<Json>(const Json&);
template std::optional<std::string> library_relative_path<SortedJson>(const SortedJson&);

}  // namespace orvel::version
