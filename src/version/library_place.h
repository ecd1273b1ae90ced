#pragma once
// Where a `libraries` entry of a version document says its file is, below the game folder's
// `libraries`: the one reading the installation fetches to and the launch puts on the class path, so
// that the file one writes is the file the other looks for.
#include <optional>
#include <string>

namespace orvel::version {

// The place of one entry: downloads.artifact.path when the entry has an artifact, else the Maven
// layout of `name` (group:artifact:version[:classifier][@extension]).
struct LibraryPlace {
    enum class Kind {
        none,     // no place named (an artifact without a path, no coordinate): the entry is no file of ours
        inside,   // `path` is the place below `libraries`, "/" between components
        outside,  // `path` is the text as written: it climbs out, begins at a root or is no plain path
    };
    Kind kind = Kind::none;
    std::string path;
    std::string library;  // how messages name the library: its `name`, else the path as written
};

// The place a path written in a document names below `libraries` (an artifact's, a natives
// archive's): inside, outside, or none for an empty text; `library` names it in messages, the path
// as written when it is empty. A backslash separates, as on the system that wrote the document.
LibraryPlace place_of_path(std::string text, std::string library);

// The place of a `libraries` entry. Works on both JSON types the documents are read into.
template <class J>
LibraryPlace library_place_of(const J& library);

// The place below `libraries` when the entry names one inside it; none otherwise.
template <class J>
std::optional<std::string> library_relative_path(const J& library);

}  // namespace orvel::version
