/*
 * Judges names and paths in two ways. The text checks never touch the disk: name_fault holds the
 * rules for one component, and relative_path splits a text and applies them to each part.
 * is_within does ask the file system, resolving both paths before it compares them component by
 * component, so its answer holds only for the links as they are at that moment.
 */
#include "platform/safe_path.h"

#include <cctype>
#include <system_error>

namespace orvel::files {

namespace {

bool separates(char c, Backslash backslash) { return c == '/' || (c == '\\' && backslash == Backslash::separates); }

// The resolved path as its list of components, without the empty one a trailing '/' leaves.
std::optional<fs::path> resolved(const fs::path& path) {
    // Made absolute first because weakly_canonical can leave a path relative when its first
    // component does not exist, and that would never match an absolute root.
    std::error_code ec;
    auto absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    auto canonical = fs::weakly_canonical(absolute, ec);
    if (ec) return std::nullopt;
    return canonical.lexically_normal();
}

}  // namespace

std::optional<NameFault> name_fault(std::string_view name, Backslash backslash) {
    if (name.empty()) return NameFault::empty;
    if (name == ".") return NameFault::dot;
    if (name == "..") return NameFault::dot_dot;
    for (char c : name)
        if (separates(c, backslash)) return NameFault::separator;
    for (char ch : name) {
        // Where char is signed, the bytes of UTF-8 text beyond ASCII are negative and would pass
        // for control characters without this cast.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return NameFault::control;
    }
    return std::nullopt;
}

bool is_plain_name(std::string_view name, Backslash backslash) { return !name_fault(name, backslash); }

bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

std::vector<fs::path> components(const fs::path& path) {
    std::vector<fs::path> out;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;
        out.push_back(part);
    }
    return out;
}

std::optional<fs::path> last_component(const fs::path& path) {
    const auto parts = components(path.relative_path());
    if (parts.empty() || parts.back() == "..") return std::nullopt;
    return parts.back();
}

std::optional<fs::path> relative_path(std::string_view text, Backslash backslash) {
    if (text.empty() || separates(text.front(), backslash)) return std::nullopt;
    // "C:..." names a drive on the system that wrote the text.
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    fs::path out;
    std::size_t start = 0;
    // The last round may start at the very end, where substr gives an empty part: "a//b/" splits
    // into "a", "", "b" and "", and leaves a/b.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !separates(text[end], backslash)) ++end;
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!is_plain_name(part, backslash)) return std::nullopt;
            out /= std::string(part);
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<fs::path> lexically_below(const fs::path& root, const fs::path& path) {
    // For root /a/b, /a/c gives "../c" and is refused, while /a/b/..x gives "..x" and is kept, as
    // only a whole ".." component leads out.
    fs::path inside = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (inside.empty() || name_fault(inside.begin()->native()) == NameFault::dot_dot) return std::nullopt;
    return inside;
}

bool is_within(const fs::path& root, const fs::path& path) {
    auto base = resolved(root);
    auto inner = resolved(path);
    if (!base || !inner) return false;
    // Root must be used up as a prefix of the inner path: /a/b against /a/bc fails at b, and
    // whatever remains after a full match lies below root.
    auto it = inner->begin();
    for (const auto& part : *base) {
        if (part.empty()) continue;  // a trailing separator
        while (it != inner->end() && it->empty()) ++it;
        if (it == inner->end() || *it != part) return false;
        ++it;
    }
    return true;
}

}  // namespace orvel::files
