#pragma once
// The one guard for names and relative paths that come from outside (the page, a version document, an
// archive, a pack's manifest): whether a text is one plain path component, whether a relative path
// stays below its folder, and whether a path on disk lies inside a folder once its links are resolved.
// Every reader of such names and paths asks here, so they all refuse the same texts the same way; each
// keeps its own message, chosen by the rule that failed.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvel::files {

namespace fs = std::filesystem;

// Whether a backslash separates components. On this system it is an ordinary character of a file
// name; in a name written on another system (a zip entry, a pack's manifest, a version document) it
// may be that system's separator.
enum class Backslash { separates, ordinary };

// The rule a text breaks as one path component.
enum class NameFault {
    empty,
    dot,        // "."
    dot_dot,    // ".."
    separator,  // '/', or '\\' where it separates
    control,    // NUL or another control character
};

// The first rule `name` breaks as one path component (checked in the order above), none for a plain
// name. A ".." inside a longer name ("cool..mod.jar") breaks none.
std::optional<NameFault> name_fault(std::string_view name, Backslash backslash = Backslash::separates);

// Whether `name` is a plain path component (no rule broken).
bool is_plain_name(std::string_view name, Backslash backslash = Backslash::separates);

// Whether `name` is "." or "..", which name a folder by its place rather than an entry in it.
bool is_dot_name(std::string_view name);

// `path`'s components (its root included) without the empty and "." ones, as a file system reads
// them: "a//b/./c/" and "a/b/c" give the same.
std::vector<fs::path> components(const fs::path& path);

// The last name of `path` read the same way ("a/b/" and "a/b/." end in b); none for a path that ends
// in ".." or names only a root.
std::optional<fs::path> last_component(const fs::path& path);

// `text` as a relative path of plain components below a folder, with empty and "." components
// dropped; none when the text is empty, begins at a root ('/', or '\\' where it separates), names a
// drive ("C:" at its start), has a component that is ".." or not a plain name, or leaves nothing.
std::optional<fs::path> relative_path(std::string_view text, Backslash backslash);

// `path`'s place below `root` read from the texts alone, no link followed (either may be gone or not
// there yet): both normalised ("." and ".." taken as written), components compared whole; "." for
// `root` itself, none for a path outside it (or one relative where the other is absolute).
std::optional<fs::path> lexically_below(const fs::path& root, const fs::path& path);

// True when `path`, after resolving symbolic links (of what exists), lies inside `root` (resolved too)
// or is `root` itself; components are compared whole, so /a/bc is not inside /a/b.
bool is_within(const fs::path& root, const fs::path& path);

}  // namespace orvel::files
